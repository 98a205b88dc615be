#include "json/scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace core::json {
namespace {

// Bytes of every class, and fillers next to the special values in the byte
// order ('#' after '"', '[' before '\', ' ' after the control characters),
// where a block test that is off by one would go wrong.
constexpr unsigned char kProbes[] = {'"', '\\', 0x00, 0x1f, 0x20, 'x', 0x7f, 0x80, 0xc3, 0xff};
constexpr char kFillers[] = {'x', ' ', '#', '[', '\x7f'};

bool specialAsDefined(unsigned char c, NonAscii mode) {
  const bool always = c == '"' || c == '\\' || c < 0x20;
  return always || (mode == NonAscii::Stop && c >= 0x80);
}

template <NonAscii kMode>
void expectFoundAtEveryOffset() {
  for (const char filler : kFillers) {
    for (const unsigned char probe : kProbes) {
      for (std::size_t length = 1; length < 80; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
          std::string text(length, filler);
          text[at] = static_cast<char>(probe);
          SCOPED_TRACE(testing::Message() << "filler " << int(filler) << ", byte " << int(probe)
                                          << ", length " << length << ", at " << at);
          const char* const end = text.data() + length;
          const std::size_t expected = specialAsDefined(probe, kMode) ? at : length;
          EXPECT_EQ(findStringSpecial<kMode>(text.data(), end) - text.data(),
                    static_cast<std::ptrdiff_t>(expected));

          std::string out(length, '\0');
          const char* p = text.data();
          char* written = out.data();
          copyPlain<kMode>(p, written, end);
          ASSERT_EQ(p - text.data(), static_cast<std::ptrdiff_t>(expected));
          EXPECT_EQ(written - out.data(), static_cast<std::ptrdiff_t>(expected));
          EXPECT_EQ(out.substr(0, expected), text.substr(0, expected));
        }
      }
    }
  }
}

// The eight-byte test alone: no other scan sees these words first.
template <NonAscii kMode>
void expectWordsClassified() {
  for (const char filler : kFillers) {
    std::uint64_t plain;
    std::memset(&plain, filler, sizeof plain);
    EXPECT_FALSE(mayHoldSpecial<kMode>(plain)) << int(filler);
    for (const unsigned char probe : kProbes) {
      for (std::size_t at = 0; at < 8; ++at) {
        std::uint64_t word = plain;
        std::memcpy(reinterpret_cast<char*>(&word) + at, &probe, 1);
        EXPECT_EQ(mayHoldSpecial<kMode>(word), specialAsDefined(probe, kMode))
            << "filler " << int(filler) << ", byte " << int(probe) << ", at " << at;
      }
    }
  }
}

TEST(MayHoldSpecial, OneByteAtEveryOffsetOfAWord) {
  expectWordsClassified<NonAscii::Stop>();
  expectWordsClassified<NonAscii::Pass>();
}

TEST(FindStringSpecial, StopsAtNonAsciiOnlyWhenAskedTo) {
  expectFoundAtEveryOffset<NonAscii::Stop>();
  expectFoundAtEveryOffset<NonAscii::Pass>();
}

TEST(FindStringSpecial, EveryByteValueIsClassified) {
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    // Alone in a block of plain bytes, at its end, so that each width of scan sees it.
    std::string text(47, 'a');
    text.back() = static_cast<char>(c);
    for (const NonAscii mode : {NonAscii::Stop, NonAscii::Pass}) {
      const char* found = mode == NonAscii::Stop
                              ? findStringSpecial<NonAscii::Stop>(text.data(), text.data() + 47)
                              : findStringSpecial<NonAscii::Pass>(text.data(), text.data() + 47);
      EXPECT_EQ(found == text.data() + 46, specialAsDefined(static_cast<unsigned char>(c), mode));
    }
  }
}

TEST(FindStringSpecial, EveryByteValueIsClassifiedByEachWidthOfScan) {
  // Each byte value where the 32-byte block, the 16-byte block, the eight-byte
  // word and the byte loop see it first, in a text of plain bytes: for the
  // search and for the copy.
  struct Place {
    std::size_t length, at;
  };
  constexpr Place kPlaces[] = {{64, 5}, {64, 31}, {48, 40}, {40, 35}, {39, 38}};
  for (const auto [length, at] : kPlaces) {
    for (int c = 0; c < 256; ++c) {
      SCOPED_TRACE(testing::Message() << "length " << length << ", at " << at << ", byte " << c);
      std::string text(length, 'a');
      text[at] = static_cast<char>(c);
      const char* const end = text.data() + length;
      for (const NonAscii mode : {NonAscii::Stop, NonAscii::Pass}) {
        const bool special = specialAsDefined(static_cast<unsigned char>(c), mode);
        const std::size_t expected = special ? at : length;
        const char* found = mode == NonAscii::Stop
                                ? findStringSpecial<NonAscii::Stop>(text.data(), end)
                                : findStringSpecial<NonAscii::Pass>(text.data(), end);
        EXPECT_EQ(found - text.data(), static_cast<std::ptrdiff_t>(expected));
        std::string out(length, '\0');
        const char* p = text.data();
        char* written = out.data();
        if (mode == NonAscii::Stop) {
          copyPlain<NonAscii::Stop>(p, written, end);
        } else {
          copyPlain<NonAscii::Pass>(p, written, end);
        }
        EXPECT_EQ(p - text.data(), static_cast<std::ptrdiff_t>(expected));
        EXPECT_EQ(out.substr(0, expected), text.substr(0, expected));
      }
    }
  }
}

TEST(FindStringSpecial, EmptyAndPlainTextsGiveTheirEnd) {
  const std::string plain(100, 'q');
  EXPECT_EQ(findStringSpecial<NonAscii::Stop>(plain.data(), plain.data()), plain.data());
  EXPECT_EQ(findStringSpecial<NonAscii::Stop>(plain.data(), plain.data() + 100),
            plain.data() + 100);
}

TEST(ByteClasses, DigitsAndTheFourWhitespaceBytes) {
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(isDigit(c), std::string_view("0123456789").find(char(c)) != std::string_view::npos);
    EXPECT_EQ(isWhitespace(char(c)), c == ' ' || c == '\n' || c == '\t' || c == '\r') << c;
  }
  EXPECT_FALSE(isDigit(-1));
}

}  // namespace
}  // namespace core::json
