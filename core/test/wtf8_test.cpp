/*
 * Checks the conversion between UTF-16 and WTF-8, the form of UTF-8 that can also hold lone
 * surrogates, and the writing of such text with JSON escapes. Strings go to WTF-8 and back, and
 * must return unit for unit.
 */
#include "wtf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace core::wtf8 {
namespace {

std::string stringified(std::string_view text) {
  // The text is sized first, written in place, then cut to the end pointer that the writer
  // returns.
  std::string out(stringifiedLength(text), '\0');
  out.resize(static_cast<std::size_t>(writeStringified(text, out.data()) - out.data()));
  return out;
}

TEST(Wtf8, KeepsEveryCodeUnitAndPairsPairs) {
  const std::vector<std::u16string> strings = {u"",
                                               u"plain",
                                               u"\u00e9\u4e2d",
                                               u"\U0001F600",
                                               std::u16string(1, u'\xD800'),
                                               std::u16string(u"a") + u'\xDC00' + u"b",
                                               std::u16string(2, u'\xD83D')};
  for (const std::u16string& s : strings) {
    const std::string text = fromUtf16(s.data(), s.size());
    EXPECT_EQ(toUtf16(text), s);
  }
  EXPECT_EQ(fromUtf16(u"\U0001F600", 2), "\xF0\x9F\x98\x80");
  // U+DBFF and U+D7FF both start with the byte ED, so the lead byte alone can't tell them apart.
  EXPECT_TRUE(hasSurrogate(fromUtf16(std::u16string(1, u'\xDBFF').data(), 1)));
  EXPECT_FALSE(hasSurrogate("\xED\x9F\xBF"));  // U+D7FF, just below the surrogates
}

// As JSON.stringify writes them.
TEST(Wtf8, WritesStringsAsJsonStringifyDoes) {
  const std::u16string lone = std::u16string(u"a") + u'\xDABC' + u"\"\n\x01/\u2028";
  EXPECT_EQ(stringified(fromUtf16(lone.data(), lone.size())),
            "a\\udabc\\\"\\n\\u0001/\xE2\x80\xA8");
  EXPECT_EQ(stringified("tab\there"), "tab\\there");
}

}  // namespace
}  // namespace core::wtf8
