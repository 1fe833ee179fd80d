#include "platform/core/packed_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The list keeps the names it is given, in order, through KeepIf (which
// packs the bytes of those kept), Sort and AddFront.
TEST(PackedNames, KeepsSortsAndFilters) {
  PackedNames names;
  names.Reserve(5, 20);
  for (const char* n : {"delta", "", "alpha", "charlie", "bravo"}) names.Add(n);
  EXPECT_EQ(names.Bytes(), 22u);
  names.KeepIf([](std::string_view n) { return n != "charlie"; });
  ASSERT_EQ(names.Size(), 4u);
  EXPECT_EQ(names.Bytes(), 15u);
  names.Sort([](std::string_view a, std::string_view b) { return a < b; });
  names.AddFront("..");
  names.AddFront(".");
  std::vector<std::string> got;
  for (size_t i = 0; i < names.Size(); ++i) got.emplace_back(names[i]);
  EXPECT_EQ(got, (std::vector<std::string>{".", "..", "", "alpha", "bravo", "delta"}));
  names.KeepIf([](std::string_view n) { return n.size() > 1; });
  got.clear();
  for (size_t i = 0; i < names.Size(); ++i) got.emplace_back(names[i]);
  EXPECT_EQ(got, (std::vector<std::string>{"..", "alpha", "bravo", "delta"}));
  names.Clear();
  EXPECT_TRUE(names.Empty());
}

}  // namespace
