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
// Each filler is plain in both modes, so the probe is the only byte in a text that can stop a
// scan.
constexpr char kFillers[] = {'x', ' ', '#', '[', '\x7f'};

// The byte is taken unsigned: as a negative char, 0x80 and above would pass for control
// characters. 0x7f is plain in both modes.
bool specialAsDefined(unsigned char c, NonAscii mode) {
  const bool always = c == '"' || c == '\\' || c < 0x20;
  return always || (mode == NonAscii::Stop && c >= 0x80);
}

template <NonAscii kMode>
void expectFoundAtEveryOffset() {
  for (const char filler : kFillers) {
    for (const unsigned char probe : kProbes) {
      // Lengths up to 79 give texts shorter than one word, whole multiples of eight bytes, and
      // every remainder between them.
      for (std::size_t length = 1; length < 80; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
          std::string text(length, filler);
          text[at] = static_cast<char>(probe);
          SCOPED_TRACE(testing::Message() << "filler " << int(filler) << ", byte " << int(probe)
                                          << ", length " << length << ", at " << at);
          const char* const end = text.data() + length;
          // A probe that is plain in this mode must not stop the scan, which then runs to the end.
          const std::size_t expected = specialAsDefined(probe, kMode) ? at : length;
          EXPECT_EQ(findStringSpecial<kMode>(text.data(), end) - text.data(),
                    static_cast<std::ptrdiff_t>(expected));

          std::string out(length, '\0');
          const char* p = text.data();
          char* written = out.data();
          // copyPlain moves both pointers by the number of bytes copied and stops in front of the
          // special byte, which is not counted as written.
          copyPlain<kMode>(p, written, end);
          ASSERT_EQ(p - text.data(), static_cast<std::ptrdiff_t>(expected));
          EXPECT_EQ(written - out.data(), static_cast<std::ptrdiff_t>(expected));
          // Only the counted bytes are compared; what `out` holds after them is left open.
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
        // Set through memory, so that `at` is a position in the text whatever the byte order of
        // the machine.
        std::memcpy(reinterpret_cast<char*>(&word) + at, &probe, 1);
        // The answer must be exact both ways: a plain probe such as 0x7f may not raise the flag,
        // nor may 0x80 in Pass mode.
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
      // A special byte is found at index 46; otherwise the scan returns the end, 47, and the
      // comparison is false.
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

#if defined(__SSE2__)
// The escaped bytes of texts of backslashes and letters, against a scan that
// reads them one by one, over blocks that follow each other: runs of every
// length, cut by the blocks' ends, and a block of backslashes only.
TEST(EscapedBytes, AgreeWithAScanByteByByte) {
  std::uint64_t seed = 0x9e3779b97f4a7c15ULL;
  const auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string text(4 * 64, 'x');
    // A backslash at odds of one in two to one in sixteen, by round, and a
    // block of backslashes only in every tenth.
    const std::uint64_t density = round % 4;
    for (char& c : text) {
      std::uint64_t r = next();
      bool backslash = true;
      for (std::uint64_t k = 0; k <= density; ++k, r >>= 8) backslash = backslash && (r & 1) != 0;
      if (backslash) c = '\\';
    }
    if (round % 10 == 0) std::memset(text.data() + 64, '\\', 64);
    std::string escaped(text.size(), '0');
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 1 < text.size()) {
        escaped[i + 1] = '1';
        ++i;
      }
    }
    std::uint64_t carried = 0;
    for (std::size_t block = 0; block < 4; ++block) {
      const std::uint64_t mask =
          escapedBytes(stringBlock(text.data() + 64 * block).backslash, carried);
      for (std::size_t i = 0; i < 64; ++i) {
        ASSERT_EQ((mask >> i) & 1, escaped[64 * block + i] == '1' ? 1u : 0u)
            << "round " << round << ", byte " << 64 * block + i;
      }
      if (block < 3) {
        ASSERT_EQ(carried, escaped[64 * block + 64] == '1' ? 1u : 0u)
            << "round " << round << ", block " << block;
      }
    }
  }
}

// Each class of byte at every place of a block lands on its bit, and only there.
TEST(StringBlock, EveryByteValueAtEveryPlace) {
  for (int value = 0; value < 256; ++value) {
    for (std::size_t at = 0; at < 64; ++at) {
      std::string text(64, 'x');
      text[at] = static_cast<char>(value);
      const StringBlock block = stringBlock(text.data());
      const std::uint64_t bit = std::uint64_t{1} << at;
      EXPECT_EQ(block.quote, value == '"' ? bit : 0) << value << " at " << at;
      EXPECT_EQ(block.backslash, value == '\\' ? bit : 0) << value << " at " << at;
      EXPECT_EQ(block.control, value < 0x20 ? bit : 0) << value << " at " << at;
      EXPECT_EQ(block.nonAscii, value >= 0x80 ? bit : 0) << value << " at " << at;
    }
  }
}
#endif

TEST(ByteClasses, DigitsAndTheFourWhitespaceBytes) {
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(isDigit(c), std::string_view("0123456789").find(char(c)) != std::string_view::npos);
    EXPECT_EQ(isWhitespace(char(c)), c == ' ' || c == '\n' || c == '\t' || c == '\r') << c;
  }
  // isDigit also accepts values outside the byte range, and -1 must not count as a digit.
  EXPECT_FALSE(isDigit(-1));
}

}  // namespace
}  // namespace core::json
