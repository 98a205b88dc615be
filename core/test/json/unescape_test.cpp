#include "json/unescape.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "json/escape.h"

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

// The body in written form: kept as it is up to the first escape the writer
// would write otherwise, rewritten from there on.
Outcome rewritten(const std::string& body) {
  const char* const begin = body.data();
  const char* const end = begin + body.size();
  const auto stop = findRewrite(begin, end);
  if (!stop) return {stop.error().description, stop.error().at - begin, false};
  if (**stop == '"') return {std::string(begin, *stop), *stop + 1 - begin, true};
  std::string out(body.size(), '\0');
  char* written = out.data() + (*stop - begin);
  std::copy(begin, *stop, out.data());
  const auto after = rewriteEscapes(*stop, end, written);
  if (!after) return {after.error().description, after.error().at - begin, false};
  out.resize(static_cast<std::size_t>(written - out.data()));
  return {out, *after - begin, true};
}

std::string escaped(std::string_view text) {
  std::string out(escapedLength(text), '\0');
  writeEscaped(text, out.data());
  return out;
}

// Rewriting refuses what decoding refuses, at the same byte, and otherwise
// gives what the writer writes for the decoded text.
void expectRewrittenAlike(const std::string& body, const Outcome& decodedOutcome) {
  Outcome expected = decodedOutcome;
  if (expected.ok) expected.decoded = escaped(expected.decoded);
  EXPECT_EQ(rewritten(body), expected);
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
      // The bounds of each length, and of the pairs.
      {R"(\u0041\u007f\u0080\u07FF\u0800\uFFFF")", "A\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf"},
      {R"(\ud800\udc00\ud834\udd1e\udbff\udfff")",
       "\xf0\x90\x80\x80\xf0\x9d\x84\x9e\xf4\x8f\xbf\xbf"},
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
    expectRewrittenAlike(body, outcome);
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
      {R"(\ud800\ud800")", {"lone leading surrogate in hex escape", 11, false}},
      {R"(\uzzzz")", {"invalid escape", 2, false}},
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
    EXPECT_EQ(rewritten(body), outcome);
  }
}

TEST(Rewrite, KeepsBodiesInWrittenFormAndRewritesTheRest) {
  // Each body with its written form: the same bytes exactly when the writer
  // writes every escape as the body has it.
  const std::pair<std::string, std::string> cases[] = {
      {"plain/\xc3\xa9\xf0\x9f\x98\x80\"", "plain/\xc3\xa9\xf0\x9f\x98\x80"},
      {R"(\"\\\b\f\n\r\t")", R"(\"\\\b\f\n\r\t)"},
      {R"(\u0000\u0007\u000b\u000e\u001f\u0010")", R"(\u0000\u0007\u000b\u000e\u001f\u0010)"},
      {R"(a\/b")", "a/b"},
      {R"(\u0041\u0020\u007f")", "A \x7f"},
      {R"(\u0022\u005c\u005C\u002f")", R"(\"\\\\/)"},
      {R"(\u0008\u0009\u000a\u000A\u000c\u000d")", R"(\b\t\n\n\f\r)"},
      {R"(\u001F\u000B\u001f")", R"(\u001f\u000b\u001f)"},
      {R"(\u00e9\u00E9\u2028\uffff")", "\xc3\xa9\xc3\xa9\xe2\x80\xa8\xef\xbf\xbf"},
      {R"(\ud83d\ude00\uD83D\uDE00")", "\xf0\x9f\x98\x80\xf0\x9f\x98\x80"},
      // Kept as it is up to the first escape that is rewritten; after it,
      // escapes in written form are copied as they are.
      {R"(\n\"x\/\n\u001f\u0041")", R"(\n\"x/\n\u001fA)"},
  };
  for (const auto& [body, written] : cases) {
    SCOPED_TRACE(body);
    const auto stop = findRewrite(body.data(), body.data() + body.size());
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(**stop == '"', body.substr(0, body.size() - 1) == written);
    EXPECT_EQ(rewritten(body), (Outcome{written, static_cast<std::ptrdiff_t>(body.size()), true}));
    expectRewrittenAlike(body, decoded(body));
  }
}

TEST(Unescape, FindsSpecialBytesAtEveryOffsetOfALongBody) {
  // Bodies are scanned, and once an escape was met copied, many bytes at a
  // time: each position in and around a block must still be seen, before an
  // escape and after one.
  const std::string control = "control character (\\u0000-\\u001F) found while parsing a string";
  for (const std::string lead : {"", "\\t"}) {
    const std::string decodedLead = lead.empty() ? "" : "\t";
    for (std::size_t length = 0; length < 80; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        SCOPED_TRACE(testing::Message()
                     << "lead " << lead << ", length " << length << ", at " << at);
        const auto offset = static_cast<std::ptrdiff_t>(lead.size() + at);
        const auto expectBoth = [](const std::string& body, const Outcome& outcome) {
          EXPECT_EQ(decoded(body), outcome);
          expectRewrittenAlike(body, outcome);
          EXPECT_EQ(skipped(body),
                    (Outcome{outcome.ok ? "" : outcome.decoded, outcome.at, outcome.ok}));
        };
        std::string body(length, 'x');

        body[at] = '\x1f';
        expectBoth(lead + body + "\"", {control, offset, false});
        // 0x80 is caught only by the scan's test for high bytes, 0xff by its
        // test for control bytes as well.
        for (const char high : {'\x80', '\xff'}) {
          body[at] = high;
          expectBoth(lead + body + "\"", {"invalid unicode code point", offset, false});
        }

        body[at] = '"';
        expectBoth(lead + body, {decodedLead + std::string(at, 'x'), offset + 1, true});

        const std::string escaped = lead + body.substr(0, at) + "\\n" + body.substr(at + 1) + "\"";
        expectBoth(escaped,
                   {decodedLead + std::string(at, 'x') + "\n" + std::string(length - at - 1, 'x'),
                    static_cast<std::ptrdiff_t>(escaped.size()), true});

        const std::string wide = body.substr(0, at) + "\xc3\xa9" + body.substr(at + 1);
        expectBoth(
            lead + wide + "\"",
            {decodedLead + wide, static_cast<std::ptrdiff_t>(lead.size() + wide.size() + 1), true});
      }
    }
  }
}

TEST(Rewrite, PassesWrittenEscapesAtEveryOffsetAndStopsWhereTheWriterDiffers) {
  // Written escapes are passed over inside a block of the scan and across its
  // end, several to a block; the first byte after them that the writer would
  // write otherwise (a quote, an escape in other form, a control character)
  // must still be where the scan stops, and non-ASCII text is passed over.
  const std::string tail(40, 'z');
  for (std::size_t first = 0; first < 40; ++first) {
    for (const std::size_t gap : {0, 1, 2, 5, 20, 31}) {
      for (const std::string escape : {"\\n", "\\\"", "\\\\", "\\u001f"}) {
        for (const std::string last : {"\"", "\\/", "\\u0041", "\x01", "\xC3\xA9\""}) {
          const std::string lead =
              std::string(first, 'a') + escape + std::string(gap, 'b') + escape + "c" + escape;
          const std::string body = lead + last + tail + "\"";
          SCOPED_TRACE(testing::PrintToString(body));
          const auto stop = findRewrite(body.data(), body.data() + body.size());
          const auto offset = static_cast<std::ptrdiff_t>(lead.size());
          if (last == "\x01") {
            ASSERT_FALSE(stop.has_value());
            EXPECT_EQ(stop.error().at - body.data(), offset);
          } else {
            ASSERT_TRUE(stop.has_value());
            // Past the two bytes of the non-ASCII character to the quote.
            EXPECT_EQ(*stop - body.data(), last[0] == '\xC3' ? offset + 2 : offset);
          }
          expectRewrittenAlike(body, decoded(body));
        }
      }
    }
  }
}

TEST(Rewrite, ATextCutRightAfterABackslashIsReadNoFurther) {
  // The text ends on the backslash of an escape, written or not before it, at
  // every place in and around a block of the scan: its letter is never read
  // (each text is a buffer of its own exact size), and rewriting it ends the
  // string too early.
  for (const std::string before : {"", "\\n", "\\u0041"}) {
    for (std::size_t length = 0; length < 80; ++length) {
      SCOPED_TRACE(testing::Message() << "after " << before << ", length " << length);
      std::string text(length, 'x');
      text.insert(length / 2, before);
      text += '\\';
      const auto body = std::make_unique<char[]>(text.size());
      std::copy(text.begin(), text.end(), body.get());
      const char* const end = body.get() + text.size();
      const auto stop = findRewrite(body.get(), end);
      ASSERT_TRUE(stop.has_value());
      const auto at = static_cast<std::ptrdiff_t>(*stop - body.get());
      if (before == "\\u0041") {
        EXPECT_EQ(at, static_cast<std::ptrdiff_t>(length / 2));
      } else {
        EXPECT_EQ(at, static_cast<std::ptrdiff_t>(text.size() - 1));
      }
      std::string out(text.size(), '\0');
      char* written = out.data();
      const auto rewrote = rewriteEscapes(*stop, end, written);
      ASSERT_FALSE(rewrote.has_value());
      EXPECT_EQ(rewrote.error().description, "EOF while parsing a string");
      EXPECT_EQ(rewrote.error().at, end);
    }
  }
}

}  // namespace
}  // namespace core::json
