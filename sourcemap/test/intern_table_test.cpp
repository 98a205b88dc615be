#include "intern_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colliding_names.h"

namespace sourcemap {
namespace {

TEST(InternTable, GivesTheIndexOfTheFirstEqualEntry) {
  InternTable table;
  EXPECT_EQ(table.intern(std::string_view("b")), 0u);
  EXPECT_EQ(table.intern(std::string("a")), 1u);
  EXPECT_EQ(table.intern(std::string_view("a")), 1u);
  EXPECT_EQ(table.intern(std::string("b")), 0u);
  EXPECT_EQ(table.intern(std::string_view("B")), 2u);  // case-sensitive
  EXPECT_EQ(table.intern(std::string_view("")), 3u);
  EXPECT_EQ(table.intern(std::string("")), 3u);
  EXPECT_EQ(table.entries(), (std::vector<std::string>{"b", "a", "B", ""}));
  EXPECT_EQ(table.size(), 4u);
}

TEST(InternTable, ManyEntriesKeepTheirIndicesThroughEveryGrowth) {
  constexpr std::uint32_t kCount = 100'000;
  InternTable table;
  for (std::uint32_t i = 0; i < kCount; ++i) {
    // Alternate the overloads; texts differing only at the end share hash work.
    const std::string text = "name_" + std::to_string(i);
    ASSERT_EQ(i % 2 ? table.intern(std::string(text)) : table.intern(std::string_view(text)), i);
  }
  for (std::uint32_t i = 0; i < kCount; i += 7) {
    EXPECT_EQ(table.intern(std::string_view("name_" + std::to_string(i))), i);
  }
  EXPECT_EQ(table.size(), kCount);
  EXPECT_EQ(table.entries()[12345], "name_12345");
}

TEST(InternTable, NamesThatCollideAreStillFoundAtTheirIndices) {
  // Names of one standard hash, and names that differ only in bytes a weak
  // hash might skip: embedded and trailing zero bytes, the last byte of a
  // block of eight, lengths on either side of a block.
  std::vector<std::string> names = crafted::collidingNames(5000);
  for (std::size_t length = 2; length <= 17; ++length) {
    for (const char last : {'\0', 'a', 'b'}) {
      std::string name(length, 'x');
      name.back() = last;
      names.push_back(name);
      names.push_back(name + '\0');
      names.push_back(std::string(1, '\0') + name);
    }
  }
  InternTable table;
  for (std::uint32_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(table.intern(std::string_view(names[i])), i) << i;
  }
  for (std::uint32_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(table.intern(std::string(names[i])), i) << i;
  }
  EXPECT_EQ(table.entries(), names);
}

TEST(InternTable, EntriesKeepTheirIndicesWhenASmallTableGainsItsIndex) {
  // Small tables are scanned; the index is built when one outgrows that,
  // by interning or by a reserve, and must hold every entry before it.
  for (const std::size_t reserved : {0, 3, 9, 40}) {
    InternTable table;
    std::vector<std::string> texts;
    for (std::uint32_t i = 0; i < 24; ++i) {
      if (i == 3 && reserved != 0) table.reserve(reserved);
      texts.push_back("t" + std::to_string(i));
      ASSERT_EQ(table.intern(std::string_view(texts.back())), i) << reserved;
      for (std::uint32_t j = 0; j <= i; ++j) {
        ASSERT_EQ(
            j % 2 ? table.intern(std::string(texts[j])) : table.intern(std::string_view(texts[j])),
            j)
            << reserved << " " << i;
      }
    }
    EXPECT_EQ(table.entries(), texts);
  }
}

TEST(InternTable, ACopyIsIndependentOfItsOriginal) {
  InternTable original;
  for (const char* text : {"x", "y", "z"}) original.intern(std::string_view(text));
  InternTable copy = original;
  EXPECT_EQ(copy, original);

  EXPECT_EQ(original.intern(std::string_view("w")), 3u);
  EXPECT_EQ(copy.intern(std::string_view("v")), 3u);
  EXPECT_EQ(copy.intern(std::string_view("y")), 1u);
  EXPECT_EQ(copy.intern(std::string_view("w")), 4u);
  EXPECT_EQ(original.entries(), (std::vector<std::string>{"x", "y", "z", "w"}));
  EXPECT_EQ(copy.entries(), (std::vector<std::string>{"x", "y", "z", "v", "w"}));
  EXPECT_NE(copy, original);
}

}  // namespace
}  // namespace sourcemap
