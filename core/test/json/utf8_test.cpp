#include "json/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace core::json {
namespace {

struct Sequence {
  std::string bytes;
  bool ok;
  std::size_t next;  // where the step ends, from the lead byte
};

TEST(CheckUtf8, ShortestFormsOfScalarValuesOnly) {
  const Sequence cases[] = {
      {"\xc2\x80", true, 2},
      {"\xdf\xbf", true, 2},
      {"\xe0\xa0\x80", true, 3},
      {"\xed\x9f\xbf", true, 3},  // the last before the surrogates
      {"\xee\x80\x80", true, 3},
      {"\xef\xbf\xbf", true, 3},
      {"\xf0\x90\x80\x80", true, 4},
      {"\xf4\x8f\xbf\xbf", true, 4},  // U+10FFFF
      {"\xc3\xa9x", true, 2},
      {"\x80", false, 0},
      {"\xc0\x80", false, 0},  // overlong leads
      {"\xc1\xbf", false, 0},
      {"\xf5\x80\x80\x80", false, 0},
      {"\xff", false, 0},
      {"\xe0\x9f\xbf", false, 1},  // overlong
      {"\xed\xa0\x80", false, 1},  // a surrogate
      {"\xf0\x8f\xbf\xbf", false, 1},
      {"\xf4\x90\x80\x80", false, 1},  // above U+10FFFF
      {"\xc3x", false, 1},
      {"\xe2\x82x", false, 2},
      {"\xf0\x9f\x98x", false, 3},
      // Cut short by the end of the text: the step ends there.
      {"\xe2\x82", true, 2},
      {"\xf0", true, 1},
  };
  for (const Sequence& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const char* const begin = c.bytes.data();
    const Utf8Step step = checkUtf8(begin, begin + c.bytes.size());
    EXPECT_EQ(step.ok, c.ok);
    EXPECT_EQ(step.next - begin, static_cast<std::ptrdiff_t>(c.next));
  }
}

TEST(WriteUtf8, EveryLengthAtItsBounds) {
  const std::pair<std::uint32_t, std::string> cases[] = {
      {0x00, std::string(1, '\0')},
      {0x7f, "\x7f"},
      {0x80, "\xc2\x80"},
      {0x7ff, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {0xffff, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"},
      {0x1d11e, "\xf0\x9d\x84\x9e"},
      {0x10ffff, "\xf4\x8f\xbf\xbf"},
  };
  for (const auto& [cp, bytes] : cases) {
    char out[4];
    const char* end = writeUtf8(cp, out);
    EXPECT_EQ(std::string_view(out, static_cast<std::size_t>(end - out)), bytes) << cp;
  }
}

TEST(FirstCodePoints, CountsCharactersNotBytes) {
  const std::string text =
      "a\xc3\xa9\xf0\x9d\x84\x9e"
      "b";  // a é 𝄞 b
  const std::pair<std::size_t, std::string> cases[] = {
      {0, ""}, {1, "a"}, {2, "a\xc3\xa9"}, {3, "a\xc3\xa9\xf0\x9d\x84\x9e"}, {4, text}, {5, text},
  };
  for (const auto& [count, prefix] : cases)
    EXPECT_EQ(firstCodePoints(text, count), prefix) << count;
  EXPECT_EQ(firstCodePoints("", 0), "");
}

}  // namespace
}  // namespace core::json
