/*
 * Puts one high byte at each position of texts up to 49 bytes long, so that neither a block loop
 * nor its tail can overlook it.
 */
#include "json/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace core::json {
namespace {

TEST(IsAscii, OneHighByteAnywhereMakesATextNonAscii) {
  for (std::size_t length = 0; length < 50; ++length) {
    // 0x7f and 0 are the two ends of the ASCII range, and both must pass.
    std::string text(length, '\x7f');
    if (length > 0) text[0] = '\0';
    EXPECT_TRUE(isAscii(text)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (const char high : {'\x80', '\xff'}) {
        std::string changed = text;
        changed[at] = high;
        EXPECT_FALSE(isAscii(changed)) << "length " << length << ", at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace core::json
