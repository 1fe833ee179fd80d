#include "platform/core/process_exit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Ended {
  int iStatus;
};

std::string gRan;

TEST(ProcessExit, RoutinesOnceEachInReverseThenTheExitHook) {
  InstallExitHook([](int status) { throw Ended{status}; });
  void (*a)() = [] { gRan += 'a'; };
  void (*b)() = [] { gRan += 'b'; };
  AtProcessExit(a);
  AtProcessExit(b);
  AtProcessExit(a);  // once a run starts, again: no second entry
  try {
    ProcessExit(7);
    ADD_FAILURE() << "the hook returned";
  } catch (const Ended& e) {
    EXPECT_EQ(e.iStatus, 7);
  }
  EXPECT_EQ(gRan, "ba");

  // The routines stay for the next run; one that ends the process itself
  // goes on with the routines after it, and its status counts.
  gRan.clear();
  AtProcessExit([] {
    gRan += 'c';
    ProcessExit(9);
  });
  try {
    ProcessExit(1);
  } catch (const Ended& e) {
    EXPECT_EQ(e.iStatus, 9);
  }
  EXPECT_EQ(gRan, "cba");
  InstallExitHook(nullptr);
}

TEST(ProcessExitDeathTest, WithoutAHookTheProcessExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ProcessExit(5), testing::ExitedWithCode(5), "");
  InstallExitHook([](int) {});  // a hook that returns: the process exits all the same
  EXPECT_EXIT(ProcessExit(6), testing::ExitedWithCode(6), "");
  InstallExitHook(nullptr);
}

}  // namespace
