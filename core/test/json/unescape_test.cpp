#include "json/unescape.h"

#include <gtest/gtest.h>

#include <string>

namespace core::json {
namespace {

// A body (what follows an opening quote) read both ways: checked only, and
// decoded from its first escape. The two must agree on every text.
struct Outcome {
  std::string decoded;  // with a fault: its description
  std::ptrdiff_t at;    // the byte after the closing quote, or the fault's
  bool ok;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << (o.ok ? "" : "refused: ") << testing::PrintToString(o.decoded) << " at " << o.at;
}

Outcome decoded(const std::string& body) {
  const char* const begin = body.data();
  const char* const end = begin + body.size();
  const auto stop = findQuoteOrEscape(begin, end);
  if (!stop) return {stop.error().description, stop.error().at - begin, false};
  if (**stop == '"') return {std::string(begin, *stop), *stop + 1 - begin, true};
  std::string out(body.size(), '\0');
  char* written = out.data() + (*stop - begin);
  std::copy(begin, *stop, out.data());
  const auto after = unescape(*stop, end, written);
  if (!after) return {after.error().description, after.error().at - begin, false};
  out.resize(static_cast<std::size_t>(written - out.data()));
  return {out, *after - begin, true};
}

Outcome skipped(const std::string& body) {
  const char* const begin = body.data();
  const auto after = skipStringBody(begin, begin + body.size());
  if (!after) return {after.error().description, after.error().at - begin, false};
  return {"", *after - begin, true};
}

TEST(Unescape, DecodesEveryEscapeIntoUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(plain" tail)", "plain"},
      {R"(a\/b\\c\"d\n\t\r\b\f")", "a/b\\c\"d\n\t\r\b\f"},
      {R"(\u00e9\u20AC\ud83d\ude00\u0000x")",
       std::string("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\0x", 11)},
      {"\xc3\xa9\\n\xf0\x9f\x98\x80\"", "\xc3\xa9\n\xf0\x9f\x98\x80"},
      {std::string(40, 'x') + "\\n" + std::string(40, 'y') + "\"",
       std::string(40, 'x') + "\n" + std::string(40, 'y')},
  };
  for (const auto& [body, text] : cases) {
    SCOPED_TRACE(body);
    const Outcome outcome = decoded(body);
    EXPECT_EQ(outcome,
              (Outcome{text, static_cast<std::ptrdiff_t>(body.find_last_of('"') + 1), true}));
    EXPECT_EQ(skipped(body).at, outcome.at);
  }
}

TEST(Unescape, CheckingAndDecodingRefuseAlike) {
  const std::pair<std::string, Outcome> cases[] = {
      {R"(\x")", {"invalid escape", 1, false}},
      {R"(ab\U0041")", {"invalid escape", 3, false}},
      {R"(\u12")", {"invalid escape", 4, false}},
      {R"(\u12)", {"EOF while parsing a string", 4, false}},
      {R"(\udc00")", {"lone leading surrogate in hex escape", 5, false}},
      {R"(\ud800")", {"unexpected end of hex escape", 6, false}},
      {R"(\ud800\n")", {"unexpected end of hex escape", 7, false}},
      {R"(\ud800\u0041")", {"lone leading surrogate in hex escape", 11, false}},
      {R"(\ud800)", {"EOF while parsing a string", 6, false}},
      {R"(\ud800\)", {"EOF while parsing a string", 7, false}},
      {R"(\)", {"EOF while parsing a string", 1, false}},
      {"abc", {"EOF while parsing a string", 3, false}},
      {"\\nabc", {"EOF while parsing a string", 5, false}},
      {"a\tb\"", {"control character (\\u0000-\\u001F) found while parsing a string", 1, false}},
      {"\\na\x01\"",
       {"control character (\\u0000-\\u001F) found while parsing a string", 3, false}},
      {"a\xff\"", {"invalid unicode code point", 1, false}},
      {"\\n\xe2\x82x\"", {"invalid unicode code point", 4, false}},
      {"\\n\xe2\x82", {"EOF while parsing a string", 4, false}},
  };
  for (const auto& [body, outcome] : cases) {
    SCOPED_TRACE(body);
    EXPECT_EQ(decoded(body), outcome);
    EXPECT_EQ(skipped(body), outcome);
  }
}

TEST(ReadUnicodeEscape, GivesTheCodePointAndMovesPastThePair) {
  const std::pair<std::string, std::uint32_t> cases[] = {{R"(\u0041)", 0x41},
                                                         {R"(\uFFFF)", 0xffff},
                                                         {R"(\ud834\udd1e)", 0x1d11e},
                                                         {R"(\udbff\udfff)", 0x10ffff}};
  for (const auto& [text, cp] : cases) {
    const char* p = text.data();
    EXPECT_EQ(readUnicodeEscape(p, text.data() + text.size()), cp) << text;
    EXPECT_EQ(p, text.data() + text.size()) << text;
  }
}

}  // namespace
}  // namespace core::json
