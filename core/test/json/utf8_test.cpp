/*
 * Pins the UTF-8 helpers at the edges of the encoded lengths: checking one step, writing a code
 * point, reading it back, cutting a text after a number of characters and measuring it in UTF-16
 * units. The tests walk tables of inputs and expected results. Texts beyond ASCII are spelled as
 * escaped bytes, so the source encoding does not matter. The round trip decodes what writeUtf8
 * wrote, so a fault in the writer can fail that test too.
 */
#include "json/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace core::json {
namespace {

struct Sequence {
  std::string bytes;
  // True for a sequence cut short as well, so it does not by itself mean a whole character.
  bool ok;
  // On a refusal this is the offset of the byte that does not fit: E2 82 followed by x gives 2, a
  // bad lead gives 0.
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
  // U+0000 needs the counted constructor, since a literal holding only a zero byte would convert
  // to an empty string.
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
    // Four bytes hold the longest form; the length comes from the returned end, so a written zero
    // byte counts too.
    char out[4];
    const char* end = writeUtf8(cp, out);
    EXPECT_EQ(std::string_view(out, static_cast<std::size_t>(end - out)), bytes) << cp;
  }
}

TEST(FirstCodePoints, CountsCharactersNotBytes) {
  // The literal is split because b is a hex digit and would be read as part of the escape before
  // it.
  const std::string text =
      "a\xc3\xa9\xf0\x9d\x84\x9e"
      "b";  // a é 𝄞 b
  // The prefixes take 0, 1, 3, 7 and 8 bytes; a count of 5, past the four characters, gives the
  // whole text.
  const std::pair<std::size_t, std::string> cases[] = {
      {0, ""}, {1, "a"}, {2, "a\xc3\xa9"}, {3, "a\xc3\xa9\xf0\x9d\x84\x9e"}, {4, text}, {5, text},
  };
  for (const auto& [count, prefix] : cases)
    EXPECT_EQ(firstCodePoints(text, count), prefix) << count;
  EXPECT_EQ(firstCodePoints("", 0), "");
}

TEST(MeasureUtf16, UnitsAndWhetherLatin1HoldsThem) {
  struct Case {
    std::string text;
    std::size_t units;
    bool oneByte;
  };
  // One character above U+00FF makes oneByte false for the whole text. The mixed row counts 1 + 1
  // + 2 + 1 + 1 = 6 units.
  const Case cases[] = {
      {"", 0, true},
      {"abc", 3, true},
      {"\xc2\x80", 1, true},   // U+0080
      {"\xc3\xbf", 1, true},   // U+00FF, the last that Latin-1 holds
      {"\xc4\x80", 1, false},  // U+0100
      {"\xdf\xbf", 1, false},
      {"\xe0\xa0\x80", 1, false},
      {"\xef\xbf\xbf", 1, false},                        // U+FFFF
      {"\xf0\x90\x80\x80", 2, false},                    // U+10000: a surrogate pair
      {"\xf4\x8f\xbf\xbf", 2, false},                    // U+10FFFF
      {"a\xc3\xa9\xf0\x9d\x84\x9e\xc4\x80z", 6, false},  // a é 𝄞 Ā z
      {"\xc3\xa9\xc3\xa9x", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const Utf16Length length = measureUtf16(c.text);
    EXPECT_EQ(length.units, c.units);
    EXPECT_EQ(length.oneByte, c.oneByte);
  }
}

TEST(DecodeUtf8, EveryLengthAtItsBoundsAndBackAgain) {
  // 0xd7ff and 0xe000 stand on either side of the surrogates, which are left out.
  const std::uint32_t points[] = {0x00,    0x41,    0x7f,    0x80,     0xff,    0x100,
                                  0x7ff,   0x800,   0xd7ff,  0xe000,   0xfffd,  0xffff,
                                  0x10000, 0x1d11e, 0xfffff, 0x100000, 0x10ffff};
  for (const std::uint32_t cp : points) {
    char bytes[4];
    const char* const written = writeUtf8(cp, bytes);
    // decodeUtf8 moves the pointer it is given, so p must end where the writer stopped.
    const char* p = bytes;
    EXPECT_EQ(decodeUtf8(p, written), cp) << cp;
    EXPECT_EQ(p, written) << cp;
  }
}

TEST(DecodeUtf8, StepsOverOneCharacterOfATextAndStopsAtItsEnd) {
  const std::string text = "a\xc3\xa9\xf0\x9d\x84\x9e\xe2\x82\xac";  // a é 𝄞 €
  const char* p = text.data();
  const char* const end = p + text.size();
  std::vector<std::uint32_t> decoded;
  while (p != end) decoded.push_back(decodeUtf8(p, end));
  EXPECT_EQ(decoded, (std::vector<std::uint32_t>{0x61, 0xe9, 0x1d11e, 0x20ac}));
  // Cut short, a sequence yields what it holds and goes no further than the end.
  const std::pair<std::string, std::uint32_t> cut[] = {
      {"\xf0\x9d\x84", 0x1d11e >> 6}, {"\xe2\x82", 0x20ac >> 6}, {"\xc3", 0x03}, {"\x80", 0x80}};
  // Each byte after the lead adds six bits, so losing the last one shifts the value right by six:
  // F0 9D 84 gives 0x1d << 6 | 4 = 0x744. A lone 80 comes back as itself.
  for (const auto& [bytes, cp] : cut) {
    const char* q = bytes.data();
    EXPECT_EQ(decodeUtf8(q, bytes.data() + bytes.size()), cp) << testing::PrintToString(bytes);
    EXPECT_EQ(q, bytes.data() + bytes.size());
  }
}

}  // namespace
}  // namespace core::json
