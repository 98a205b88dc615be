#include "json/writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "thresholds.h"

namespace core::json {
namespace {

// A plain reference escaper, byte by byte.
std::string escapedByHand(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      char unicode[7];
      std::snprintf(unicode, sizeof unicode, "\\u%04x", c);
      out += unicode;
    } else {
      out += ch;
    }
  }
  return out;
}

// An object of one member: an array of the texts.
std::string written(const std::vector<std::string>& texts) {
  return writeMeasured([&](auto& sink) {
    sink.raw("{");
    member(sink, "k", true);
    strings(sink, texts);
    sink.raw("}");
  });
}

std::string expected(const std::vector<std::string>& texts) {
  std::string out = "{\"k\":[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    out += (i > 0 ? ",\"" : "\"") + escapedByHand(texts[i]) + "\"";
  }
  return out + "]}";
}

TEST(WriteMeasured, MembersAndArraysWithTheirSeparators) {
  EXPECT_EQ(writeMeasured([](auto& sink) {
              sink.raw("{");
              member(sink, "a", true);
              sink.raw("1");
              member(sink, "b");
              strings(sink, std::vector<std::string>{});
              member(sink, "c");
              strings(sink, std::vector<std::string>{"x", "", "\"y\""});
              sink.raw("}");
            }),
            R"({"a":1,"b":[],"c":["x","","\"y\""]})");
  EXPECT_EQ(writeMeasured([](auto&) {}), "");
}

TEST(WriteMeasured, LargeStringsAreWrittenInPiecesThatJoinExactly) {
  // Escapes of every width on and around the boundaries of the pieces, two
  // large strings with a small one between them (the write must take each
  // large string's own piece lengths), and strings either side of the size
  // from which strings are cut.
  std::string first(pool::kWriteTextBytes + 77, 'a');
  const char specials[] = {'"', '\\', '\n', '\t', '\x01', '\x1f'};
  for (std::size_t boundary = pool::kWritePieceBytes; boundary < first.size();
       boundary += pool::kWritePieceBytes) {
    for (std::size_t k = 0; k < 6; ++k) first[boundary - 3 + k] = specials[k];
  }
  for (std::size_t i = 0; i < first.size(); i += 997) first[i] = specials[i % 6];
  std::string second(pool::kWriteTextBytes, 'b');
  for (std::size_t i = 0; i < second.size(); i += pool::kWritePieceBytes - 1) second[i] = '"';
  const std::string below(pool::kWriteTextBytes - 1, '\\');

  const std::vector<std::string> texts = {first, "\"x\"", second, below, ""};
  EXPECT_EQ(written(texts), expected(texts));
}

TEST(WriteMeasured, EveryStringEscapedWhereAnyOneOfThemIs) {
  // A document whose strings are all plain is copied as it is; one escape
  // anywhere, first, last or only in a large string, is still written escaped
  // in its place, the plain strings either side of it unchanged.
  const std::string large(pool::kWriteTextBytes + 5, 'a');
  std::string largeEscaped = large;
  largeEscaped[pool::kWriteTextBytes] = '\n';
  const std::vector<std::vector<std::string>> cases = {
      {"a", "", "bc"},           {"a", large, "bc"},   {"\"", "a", "bc"},     {"a", "bc", "d\\"},
      {"a", largeEscaped, "bc"}, {large, "a", "\x1f"}, {"\x7f\xc3\xa9", "a"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(written(cases[i]), expected(cases[i]));
  }
}

TEST(WriteMeasured, WrittenStringsAreCopiedAsTheyAreLargeOnesInPieces) {
  // Bodies either side of the size from which they are cut, one not a whole
  // number of pieces, between escaped strings; every byte tells its place.
  const auto body = [](std::size_t size, char first) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(first + (i + i / 4093) % 26);
    return text;
  };
  const std::vector<std::string> bodies = {
      body(pool::kWriteTextBytes + pool::kWritePieceBytes / 3, 'a'),
      body(pool::kWriteTextBytes, 'A'), body(pool::kWriteTextBytes - 1, 'a'), "", "x"};
  const std::string large(pool::kWriteTextBytes, '"');
  const std::string text = writeMeasured([&](auto& sink) {
    sink.string(large);
    writtenStrings(sink, bodies);
    sink.string("\n");
  });
  std::string expectedText = '"' + escapedByHand(large) + "\"[";
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    expectedText += (i > 0 ? ",\"" : "\"") + bodies[i] + '"';
  }
  expectedText += "]\"\\n\"";
  EXPECT_EQ(text, expectedText);
}

}  // namespace
}  // namespace core::json
