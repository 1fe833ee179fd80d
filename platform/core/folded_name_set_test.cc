#include "platform/core/folded_name_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::vector<std::string> SpellingsOf(const FoldedNameSet& names, const std::string& name) {
  std::vector<std::string> out;
  names.ForEachSpelling(name, [&out](std::string_view s) { out.emplace_back(s); });
  std::sort(out.begin(), out.end());
  return out;
}

// Adds and removes in a random mix, the way a restore churns a directory
// (a temporary name in, renamed, the old one out), checked against a plain
// set after each step: every spelling is found under any case, none that
// went is, and the table's rebuilds and the buffer's compaction lose
// nothing.
TEST(FoldedNameSet, AgreesWithAPlainSetThroughAddsRemovesAndRebuilds) {
  FoldedNameSet names;
  std::set<std::string> model;
  std::mt19937 rng(7);
  const char* stems[] = {"mox4", "MOX4", "Mox4", "data", "DATA", "x"};
  for (int step = 0; step < 20000; ++step) {
    std::string name = std::string(stems[rng() % 6]) + std::to_string(rng() % 3000) + (rng() % 2 ? ".db" : ".DB");
    if (rng() % 3 == 0) {
      EXPECT_EQ(names.Remove(name), model.erase(name) == 1) << name;
    } else {
      EXPECT_EQ(names.Add(name), model.insert(name).second) << name;
    }
    ASSERT_EQ(names.Size(), model.size());
    if (step % 97 == 0) {
      std::vector<std::string> expected;
      for (const std::string& m : model) {
        if (Upper(m) == Upper(name)) expected.push_back(m);
      }
      EXPECT_EQ(SpellingsOf(names, Upper(name)), expected) << name;
      EXPECT_EQ(SpellingsOf(names, name), expected) << name;
      EXPECT_EQ(names.Contains(name), model.count(name) == 1) << name;
    }
  }
  std::vector<std::string> all;
  size_t bytes = 0;
  names.ForEach([&](std::string_view s) { all.emplace_back(s); bytes += s.size(); });
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, std::vector<std::string>(model.begin(), model.end()));
  EXPECT_EQ(names.Bytes(), bytes);
  names.Clear();
  EXPECT_EQ(names.Size(), 0u);
  EXPECT_FALSE(names.Contains("mox41.db"));
  EXPECT_TRUE(SpellingsOf(names, "MOX41.DB").empty());
}

// Only ASCII letters fold; other bytes match only themselves.
TEST(FoldedNameSet, FoldsAsciiLettersOnly) {
  FoldedNameSet names;
  ASSERT_TRUE(names.Add("a\xe9.db"));
  ASSERT_TRUE(names.Add("A\xc9.DB"));
  EXPECT_EQ(SpellingsOf(names, "A\xe9.DB"), std::vector<std::string>{"a\xe9.db"});
  ASSERT_TRUE(names.Add("x{.db"));
  EXPECT_TRUE(SpellingsOf(names, "X[.DB").empty());  // '{' and '[' follow the letters: no case
  EXPECT_FALSE(names.Add("A\xc9.DB"));
  EXPECT_TRUE(SpellingsOf(names, "").empty());
}

}  // namespace
