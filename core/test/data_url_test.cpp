/*
 * Checks the base64 encoder against fixed vectors and against a decoder written here, then checks
 * the data URL built on top of it. The separate decoder means an error in the encoder's table or
 * bit order cannot cancel itself out in the round trip.
 */
#include "data_url.h"

#include <gtest/gtest.h>

#include <string>

namespace core {
namespace {

std::string base64(std::string_view bytes) {
  std::string out;
  appendBase64(bytes, out);
  return out;
}

// An independent decoder for the round trip below.
std::string decodeBase64(std::string_view text) {
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0, count = 0;
  for (char c : text) {
    if (c == '=') break;
    // A character's index in the alphabet is its six-bit value. Old bits shifted out at the top of
    // the unsigned value do no harm, since just the low eight above count are taken.
    bits = (bits << 6) | static_cast<unsigned>(alphabet.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

TEST(Base64, StandardVectors) {
  // The texts from "f" to "foobar" end in one, two and three bytes of a group, giving two, one and
  // no padding characters. The last pair needs the digit '/' and bytes that are negative as signed
  // char.
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe", "//4="},
  };
  for (const auto& [plain, encoded] : vectors) EXPECT_EQ(base64(plain), encoded) << plain;
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  // 37 leaves 1 when divided by 3, so successive lengths go through all three padding cases.
  for (std::size_t n = 0; n <= bytes.size(); n += 37) {
    const std::string_view part = std::string_view(bytes).substr(0, n);
    const std::string encoded = base64(part);
    // A partial group still takes four characters: 37 bytes give 4 * 12 + 4 = 52.
    EXPECT_EQ(encoded.size(), 4 * (n / 3) + (n % 3 ? 4 : 0));
    EXPECT_EQ(decodeBase64(encoded), part);
  }
}

TEST(DataUrl, PrefixAndPayload) {
  const std::string json =
      R"({"version":3,"mappings":"","names":[],"sources":[],"sourcesContent":[],"file":null})";
  const std::string url = toDataUrl(json);
  ASSERT_TRUE(url.starts_with("data:application/json;charset=utf-8;base64,"));
  const std::string payload = url.substr(kDataUrlPrefix.size());
  // The JSON is 83 bytes, 27 full groups and two bytes over: 28 * 4 = 112 characters, the last one
  // padding.
  EXPECT_EQ(payload.size(), 112u);
  EXPECT_TRUE(payload.ends_with("=") && !payload.ends_with("=="));
  EXPECT_EQ(decodeBase64(payload), json);
  EXPECT_EQ(toDataUrl("{}}"), "data:application/json;charset=utf-8;base64,e319");
  EXPECT_EQ(toDataUrl("\xc3\xa9"), "data:application/json;charset=utf-8;base64,w6k=");
}

}  // namespace
}  // namespace core
