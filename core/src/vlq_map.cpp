#include "vlq_map.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The reader below is a single forward pass over the text. It decodes the six
// keys of the record straight into their fields and validates every other value
// without storing it. Nesting of skipped values is tracked on an explicit stack,
// so no input depth can exhaust the call stack.
//
// Descriptions are those of the Rust JSON deserializer the module's users know.
// Positions follow one rule: the byte at which the reader decided, that is the
// offending byte of a syntax fault; the last byte of a wrongly typed scalar
// (closing quote, last digit, last letter), which had to be read to describe it;
// the opening bracket of a wrongly typed list or object; the closing quote of a
// repeated key; the closing bracket of an object without `mappings` or of a
// short array. A fault at the end of the text sits just past its last byte.
// Lines are counted by '\n' only.

namespace core {

namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedListEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";

// A refusal before it is placed on a line: the byte offset of the fault.
struct Fault {
  std::string description;
  std::size_t offset = 0;
};

template <class T = void>
using Read = std::expected<T, Fault>;

#define MORLIN_TRY(expr)                                                               \
  do {                                                                                 \
    if (auto step_ = (expr); !step_) return std::unexpected(std::move(step_.error())); \
  } while (false)

// What a wrongly typed value was expected to be, in the deserializer's words.
enum class Expected : std::uint8_t { String, Sequence, I64, Record };

constexpr std::string_view expectedText(Expected expected) {
  switch (expected) {
    case Expected::String:
      return "a string";
    case Expected::Sequence:
      return "a sequence";
    case Expected::I64:
      return "i64";
    case Expected::Record:
      return "struct VlqMap";
  }
  return "";
}

// The six keys, in the order of the record (which is also the array form's).
enum Field : std::uint8_t {
  kMappings,
  kSources,
  kSourcesContent,
  kNames,
  kLineOffset,
  kColumnOffset
};
constexpr std::array<std::string_view, 6> kFieldNames = {"mappings", "sources",    "sourcesContent",
                                                         "names",    "lineOffset", "columnOffset"};

constexpr bool isDigit(int c) {
  return c >= '0' && c <= '9';
}
constexpr bool isWhitespace(char c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

constexpr bool isStringSpecial(unsigned char c) {
  return c == '"' || c == '\\' || c < 0x20 || c >= 0x80;
}

#if defined(__SSE2__)
// Bit i set when byte i of the 16 at `at` is special in a string body.
inline unsigned specialMask(__m128i bytes) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  // A signed compare: bytes >= 0x80 are negative, so this one test flags both
  // control characters and non-ASCII bytes.
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i hit =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                   _mm_cmplt_epi8(bytes, space));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
inline __m128i load16(const char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
#endif

// Whether the eight bytes of `word` may hold a special byte: never false when
// one does, true only when one does or a byte after a special one is flagged.
inline bool mayHoldSpecial(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  const std::uint64_t quote = word ^ (kOnes * '"');
  const std::uint64_t backslash = word ^ (kOnes * '\\');
  const std::uint64_t hit = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                            (word - kOnes * 0x20) | word;
  return (hit & kHighs) != 0;
}

// The first byte from `p` on that a string body cannot take as it is: a quote,
// a backslash, a control character or a non-ASCII byte; `end` if there is none.
inline const char* findStringSpecial(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 32) {
    const unsigned mask = specialMask(load16(p)) | (specialMask(load16(p + 16)) << 16);
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 32;
  }
  if (end - p >= 16) {
    const unsigned mask = specialMask(load16(p));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (mayHoldSpecial(word)) break;
    p += 8;
  }
  while (p < end && !isStringSpecial(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// As findStringSpecial, copying the bytes passed over to `out`. Whole blocks
// are stored before they are checked, so `out` must have room for as many
// bytes as are left before `end`.
inline void copyPlain(const char*& p, char*& out, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 32) {
    const __m128i low = load16(p);
    const __m128i high = load16(p + 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), high);
    const unsigned mask = specialMask(low) | (specialMask(high) << 16);
    if (mask != 0) {
      const int plain = __builtin_ctz(mask);
      p += plain;
      out += plain;
      return;
    }
    p += 32;
    out += 32;
  }
  if (end - p >= 16) {
    const __m128i bytes = load16(p);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    const unsigned mask = specialMask(bytes);
    const int plain = mask != 0 ? __builtin_ctz(mask) : 16;
    p += plain;
    out += plain;
    if (mask != 0) return;
  }
#endif
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (mayHoldSpecial(word)) break;
    std::memcpy(out, &word, sizeof word);
    p += 8;
    out += 8;
  }
  while (p < end && !isStringSpecial(static_cast<unsigned char>(*p))) *out++ = *p++;
}

// Checks the UTF-8 sequence that starts at `p` (a byte >= 0x80). On success the
// result is the end of the sequence, or `end` when the text stops inside it;
// otherwise it is the byte that breaks the sequence, with `ok` false.
struct Utf8Step {
  const char* next;
  bool ok;
};

inline Utf8Step checkUtf8(const char* p, const char* end) {
  const auto lead = static_cast<unsigned char>(*p);
  int length;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {p, false};
  }
  ++p;
  for (int i = 1; i < length; ++i, ++p) {
    if (p == end) return {p, true};
    const auto next = static_cast<unsigned char>(*p);
    if (next < low || next > high) return {p, false};
    low = 0x80;
    high = 0xBF;
  }
  return {p, true};
}

constexpr int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What each one-letter escape stands for; 0 for the rest (\u among them).
constexpr std::array<char, 256> kSimpleEscapes = [] {
  std::array<char, 256> table{};
  table['"'] = '"';
  table['\\'] = '\\';
  table['/'] = '/';
  table['b'] = '\b';
  table['f'] = '\f';
  table['n'] = '\n';
  table['r'] = '\r';
  table['t'] = '\t';
  return table;
}();

char* writeUtf8(std::uint32_t cp, char* out) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// A string quoted the way the deserializer quotes it in a type error (Rust's
// debug form). Non-ASCII characters are written as they are.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '\0':
        out += "\\0";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
          constexpr char kHex[] = "0123456789abcdef";
          out += "\\u{";
          if (byte >= 0x10) out += kHex[byte >> 4];
          out += kHex[byte & 15];
          out += '}';
        } else {
          out += c;
        }
      }
    }
  }
  out += '"';
  return out;
}

// A floating point value written as the deserializer writes it: the shortest
// digits that read back as the same double, in plain decimal notation (never an
// exponent), with ".0" added when there is no decimal point. 1e20 is written
// "100000000000000000000.0", 1.5e-7 "0.00000015", -0.0 "-0.0".
std::string formatFloat(double value) {
  char buffer[64];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  std::string out;
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits(1, text[0]);
  if (e > 1) digits.append(text.substr(2, e - 2));
  int exponent = 0;
  std::string_view exponentText = text.substr(e + 1);
  if (exponentText.front() == '+') exponentText.remove_prefix(1);
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  const int point = exponent + 1;  // digits before the decimal point
  const int count = static_cast<int>(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
    out += ".0";
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
  return out;
}

// A number as read: an integer that fits the 64-bit types, or a double.
struct Number {
  enum class Kind : std::uint8_t { NonNegative, Negative, Float } kind = Kind::NonNegative;
  std::uint64_t magnitude = 0;  // the integer kinds; Negative holds up to 2^63
  double value = 0;
};

std::string describe(const Number& number) {
  char buffer[24];
  switch (number.kind) {
    case Number::Kind::NonNegative:
    case Number::Kind::Negative: {
      char* p = buffer;
      if (number.kind == Number::Kind::Negative && number.magnitude != 0) *p++ = '-';
      p = std::to_chars(p, buffer + sizeof buffer, number.magnitude).ptr;
      return "integer `" + std::string(buffer, p) + "`";
    }
    case Number::Kind::Float:
      return "floating point `" + formatFloat(number.value) + "`";
  }
  return "";
}

class Reader {
 public:
  Reader(std::string_view text, VlqMap& record)
      : begin_(text.data()), pos_(text.data()), end_(text.data() + text.size()), record_(record) {}

  Read<> readRecord() {
    const int c = peek();
    if (c < 0) return failAtEnd(kEofValue);
    if (c == '{') {
      MORLIN_TRY(readObjectForm());
    } else if (c == '[') {
      MORLIN_TRY(readArrayForm());
    } else {
      return wrongType(Expected::Record);
    }
    if (peek() >= 0) return failHere(kTrailingCharacters);
    return {};
  }

 private:
  std::size_t offsetOf(const char* p) const { return static_cast<std::size_t>(p - begin_); }

  std::unexpected<Fault> failAt(const char* p, std::string description) const {
    return std::unexpected(Fault{std::move(description), offsetOf(p)});
  }
  std::unexpected<Fault> failHere(std::string_view description) const {
    return failAt(pos_, std::string(description));
  }
  std::unexpected<Fault> failAtEnd(std::string_view description) const {
    return failAt(end_, std::string(description));
  }

  // Skips whitespace; the next byte, or -1 at the end of the text.
  int peek() {
    while (pos_ != end_ && isWhitespace(*pos_)) ++pos_;
    return pos_ != end_ ? static_cast<unsigned char>(*pos_) : -1;
  }

  // Before an item of an array or object: true when an item follows, false
  // when `close` is next (left unread). After the first item a ',' must come.
  Read<bool> itemFollows(bool first, char close, std::string_view eof,
                         std::string_view expectedEnd) {
    int c = peek();
    if (c == close) return false;
    if (c < 0) return failAtEnd(eof);
    if (first) return true;
    if (c != ',') return failHere(expectedEnd);
    ++pos_;
    c = peek();
    if (c == close) return failHere(kTrailingComma);
    if (c < 0) return failAtEnd(kEofValue);
    return true;
  }

  // --- The record --------------------------------------------------------

  Read<> readObjectForm() {
    ++pos_;
    std::array<bool, 6> seen{};
    for (bool first = true;; first = false) {
      const auto follows = itemFollows(first, '}', kEofObject, kExpectedObjectEnd);
      if (!follows) return std::unexpected(follows.error());
      if (!*follows) {
        if (!seen[kMappings]) return failHere("missing field `mappings`");
        ++pos_;
        return {};
      }
      if (*pos_ != '"') return failHere(kKeyMustBeString);
      ++pos_;
      const std::size_t kept = arena_ != nullptr ? arena_->size() : 0;
      const auto key = readString();
      if (!key) return std::unexpected(key.error());
      const auto field = std::find(kFieldNames.begin(), kFieldNames.end(), *key);
      if (arena_ != nullptr) arena_->resize(kept);  // a decoded key is not kept
      const std::size_t index = static_cast<std::size_t>(field - kFieldNames.begin());
      if (field != kFieldNames.end() && seen[index]) {
        return failAt(pos_ - 1, "duplicate field `" + std::string(*field) + "`");
      }
      MORLIN_TRY(readColon());
      if (field == kFieldNames.end()) {
        MORLIN_TRY(skipValue());
      } else {
        seen[index] = true;
        MORLIN_TRY(readField(static_cast<Field>(index)));
      }
    }
  }

  Read<> readArrayForm() {
    ++pos_;
    for (std::size_t index = 0; index < kFieldNames.size(); ++index) {
      const auto follows = itemFollows(index == 0, ']', kEofList, kExpectedListEnd);
      if (!follows) return std::unexpected(follows.error());
      if (!*follows) {
        return failHere("invalid length " + std::to_string(index) +
                        ", expected struct VlqMap with 6 elements");
      }
      MORLIN_TRY(readField(static_cast<Field>(index)));
    }
    int c = peek();
    if (c == ']') {
      ++pos_;
      return {};
    }
    if (c < 0) return failAtEnd(kEofList);
    if (c == ',') {
      ++pos_;
      c = peek();
      if (c == ']') return failHere(kTrailingComma);
    }
    // Six values make the record; whatever else the array holds is trailing.
    return failHere(kTrailingCharacters);
  }

  Read<> readField(Field field) {
    switch (field) {
      case kMappings: {
        auto mappings = readText();
        if (!mappings) return std::unexpected(std::move(mappings.error()));
        record_.mappings = *mappings;
        return {};
      }
      case kSources:
        return readList(record_.sources, &Reader::readOptionalText);
      case kSourcesContent:
        return readList(record_.sourcesContent, &Reader::readOptionalText);
      case kNames:
        return readList(record_.names, &Reader::readText);
      case kLineOffset:
        return readOffset(record_.lineOffset);
      case kColumnOffset:
        return readOffset(record_.columnOffset);
    }
    return {};
  }

  Read<> readColon() {
    const int c = peek();
    if (c == ':') {
      ++pos_;
      return {};
    }
    if (c < 0) return failAtEnd(kEofObject);
    return failHere(kExpectedColon);
  }

  // A string value kept by the record.
  Read<std::string_view> readText() {
    const int c = peek();
    if (c < 0) return failAtEnd(kEofValue);
    if (c != '"') return wrongType(Expected::String);
    ++pos_;
    return readString();
  }

  Read<std::optional<std::string_view>> readOptionalText() {
    const int c = peek();
    if (c == 'n') {
      MORLIN_TRY(readLiteral("null"));
      return std::nullopt;
    }
    return readText();
  }

  // null, or an array whose items `readItem` reads.
  template <class Item>
  Read<> readList(std::optional<std::vector<Item>>& list, Read<Item> (Reader::*readItem)()) {
    int c = peek();
    if (c < 0) return failAtEnd(kEofValue);
    if (c == 'n') {
      MORLIN_TRY(readLiteral("null"));
      list.reset();
      return {};
    }
    if (c != '[') return wrongType(Expected::Sequence);
    ++pos_;
    std::vector<Item> items;
    for (bool first = true;; first = false) {
      const auto follows = itemFollows(first, ']', kEofList, kExpectedListEnd);
      if (!follows) return std::unexpected(follows.error());
      if (!*follows) break;
      auto item = (this->*readItem)();
      if (!item) return std::unexpected(std::move(item.error()));
      items.push_back(*item);
    }
    ++pos_;
    list = std::move(items);
    return {};
  }

  // null, or an integer in the signed 64-bit range.
  Read<> readOffset(std::optional<std::int64_t>& offset) {
    const int c = peek();
    if (c < 0) return failAtEnd(kEofValue);
    if (c == 'n') {
      MORLIN_TRY(readLiteral("null"));
      offset.reset();
      return {};
    }
    if (c != '-' && !isDigit(c)) return wrongType(Expected::I64);
    const auto number = readNumber(true);
    if (!number) return std::unexpected(number.error());
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    switch (number->kind) {
      case Number::Kind::NonNegative:
        if (number->magnitude > kMax) {
          return failAt(pos_ - 1, "invalid value: " + describe(*number) + ", expected i64");
        }
        offset = static_cast<std::int64_t>(number->magnitude);
        return {};
      case Number::Kind::Negative:
        // Two's complement wrap gives -2^63 for a magnitude of 2^63.
        offset = static_cast<std::int64_t>(std::uint64_t{0} - number->magnitude);
        return {};
      case Number::Kind::Float:
        break;
    }
    return failAt(pos_ - 1, "invalid type: " + describe(*number) + ", expected i64");
  }

  // Reads the value at the current byte only to describe it, and refuses it.
  std::unexpected<Fault> wrongType(Expected expected) {
    std::string found;
    const char* at = pos_;
    switch (*pos_) {
      case 'n':
      case 't':
      case 'f': {
        const std::string_view word = *pos_ == 'n' ? "null" : *pos_ == 't' ? "true" : "false";
        if (auto read = readLiteral(word); !read) return std::unexpected(std::move(read.error()));
        found = word == "null" ? "null" : "boolean `" + std::string(word) + "`";
        at = pos_ - 1;
        break;
      }
      case '"': {
        ++pos_;
        const auto text = readString();
        if (!text) return std::unexpected(text.error());
        found = "string " + quoted(*text);
        at = pos_ - 1;
        break;
      }
      case '[':
        found = "sequence";
        break;
      case '{':
        found = "map";
        break;
      default: {
        if (*pos_ != '-' && !isDigit(*pos_)) return failHere(kExpectedValue);
        const auto number = readNumber(true);
        if (!number) return std::unexpected(number.error());
        found = describe(*number);
        at = pos_ - 1;
      }
    }
    return failAt(at,
                  "invalid type: " + found + ", expected " + std::string(expectedText(expected)));
  }

  // Where decoded strings go, one after the other. Reserved once for all that
  // is left of the text: decoding never makes a string longer, so the buffer
  // never moves and the views into it stay valid. Keys are decoded here too,
  // and dropped once matched.
  std::string& arena() {
    if (arena_ == nullptr) {
      arena_ = &record_.unescaped.emplace_back();
      arena_->reserve(static_cast<std::size_t>(end_ - pos_));
    }
    return *arena_;
  }

  // --- Scalars -----------------------------------------------------------

  // `word` is null, true or false; its first letter is at the current byte.
  Read<> readLiteral(std::string_view word) {
    ++pos_;
    for (const char expected : word.substr(1)) {
      if (pos_ == end_) return failAtEnd(kEofValue);
      if (*pos_ != expected) return failHere(kExpectedIdent);
      ++pos_;
    }
    return {};
  }

  // A number at the current byte ('-' or a digit). Its value is worked out only
  // when `evaluate` is set; a skipped number is only checked for its form.
  Read<Number> readNumber(bool evaluate) {
    const char* start = pos_;
    const char* p = pos_;
    const bool negative = *p == '-';
    if (negative) {
      ++p;
      if (p == end_) return failAtEnd(kEofValue);
      if (!isDigit(*p)) return failAt(p, std::string(kInvalidNumber));
    }
    const char* digits = p;
    if (*p == '0') {
      ++p;
      if (p != end_ && isDigit(*p)) return failAt(p, std::string(kInvalidNumber));
    } else {
      while (p != end_ && isDigit(*p)) ++p;
    }
    const char* digitsEnd = p;
    bool integral = true;
    if (p != end_ && *p == '.') {
      integral = false;
      ++p;
      if (p == end_) return failAtEnd(kEofValue);
      if (!isDigit(*p)) return failAt(p, std::string(kInvalidNumber));
      while (p != end_ && isDigit(*p)) ++p;
    }
    if (p != end_ && (*p == 'e' || *p == 'E')) {
      integral = false;
      ++p;
      if (p != end_ && (*p == '+' || *p == '-')) ++p;
      if (p == end_) return failAtEnd(kEofValue);
      if (!isDigit(*p)) return failAt(p, std::string(kInvalidNumber));
      while (p != end_ && isDigit(*p)) ++p;
    }
    pos_ = p;
    Number number;
    if (!evaluate) return number;

    if (integral) {
      bool overflow = false;
      for (const char* d = digits; d != digitsEnd && !overflow; ++d) {
        overflow = __builtin_mul_overflow(number.magnitude, 10u, &number.magnitude) ||
                   __builtin_add_overflow(number.magnitude, static_cast<unsigned>(*d - '0'),
                                          &number.magnitude);
      }
      constexpr std::uint64_t kNegativeLimit = std::uint64_t{1} << 63;
      if (!overflow && !(negative && number.magnitude > kNegativeLimit)) {
        number.kind = negative ? Number::Kind::Negative : Number::Kind::NonNegative;
        return number;
      }
    }
    // Beyond the integer types a number is a double, as in the deserializer.
    number.kind = Number::Kind::Float;
    const auto parsed = std::from_chars(start, p, number.value);
    if (parsed.ec == std::errc::result_out_of_range) {
      if (magnitudeAtLeastOne(digits, p)) return failAt(p - 1, std::string(kNumberOutOfRange));
      number.value = negative ? -0.0 : 0.0;  // too small: it rounds to zero
    }
    return number;
  }

  // Whether the unsigned number in [p, end) (digits, fraction, exponent) is at
  // least 1; only asked of numbers that are out of the double range, to tell
  // an overflow from an underflow.
  static bool magnitudeAtLeastOne(const char* p, const char* end) {
    std::int64_t position = 0;  // decimal exponent of the first nonzero digit, plus one
    bool seenNonZero = false, inFraction = false;
    for (; p != end && *p != 'e' && *p != 'E'; ++p) {
      if (*p == '.') {
        inFraction = true;
      } else if (!seenNonZero) {
        if (*p != '0') {
          seenNonZero = true;
          if (!inFraction) position = 1;
        } else if (inFraction) {
          --position;
        }
      } else if (!inFraction) {
        ++position;
      }
    }
    std::int64_t exponent = 0;
    if (p != end) {
      ++p;
      const bool negative = *p == '-';
      if (*p == '+' || *p == '-') ++p;
      for (; p != end && exponent < (std::int64_t{1} << 40); ++p)
        exponent = exponent * 10 + (*p - '0');
      if (negative) exponent = -exponent;
    }
    return position + exponent > 0;
  }

  // --- Strings -----------------------------------------------------------

  // A string body after its opening quote. Without escapes the result is a view
  // into the text; otherwise it is decoded at the end of the arena and the
  // result is a view of it there.
  Read<std::string_view> readString() {
    const char* start = pos_;
    const char* p = pos_;
    for (;;) {
      p = findStringSpecial(p, end_);
      if (p == end_) return failAtEnd(kEofString);
      const auto c = static_cast<unsigned char>(*p);
      if (c == '"') {
        pos_ = p + 1;
        return std::string_view(start, static_cast<std::size_t>(p - start));
      }
      if (c == '\\') return decodeString(start, p);
      if (c < 0x20) return failAt(p, std::string(kControlCharacter));
      MORLIN_TRY(skipUtf8(p));
    }
  }

  // The rest of a string whose first escape is at `p`; [start, p) is plain.
  Read<std::string_view> decodeString(const char* start, const char* p) {
    std::string& out = arena();
    const std::size_t first = out.size();
    Read<const char*> done;
    // Decoding never makes a string longer, so what is left of the text bounds
    // the result, and the arena's reserve already holds that much.
    out.resize_and_overwrite(first + static_cast<std::size_t>(end_ - start),
                             [&](char* buffer, std::size_t) {
                               char* written = buffer + first;
                               std::memcpy(written, start, static_cast<std::size_t>(p - start));
                               written += p - start;
                               done = decodeFrom(p, written);
                               return done ? static_cast<std::size_t>(written - buffer) : first;
                             });
    if (!done) return std::unexpected(std::move(done.error()));
    pos_ = *done;
    return std::string_view(out).substr(first);
  }

  // Decodes from the escape at `p` to the closing quote into `out`; the result
  // is the byte after that quote.
  Read<const char*> decodeFrom(const char* p, char*& out) const {
    for (;;) {
      if (end_ - p < 2) return failAtEnd(kEofString);
      if (const char plain = kSimpleEscapes[static_cast<unsigned char>(p[1])]; plain != 0) {
        *out++ = plain;
        p += 2;
      } else {
        const auto cp = readUnicodeEscape(p);
        if (!cp) return std::unexpected(cp.error());
        out = writeUtf8(*cp, out);
      }
      unsigned char c;
      for (;;) {
        copyPlain(p, out, end_);
        if (p == end_) return failAtEnd(kEofString);
        c = static_cast<unsigned char>(*p);
        if (c < 0x80) break;
        const char* from = p;
        MORLIN_TRY(skipUtf8(p));
        std::memcpy(out, from, static_cast<std::size_t>(p - from));
        out += p - from;
      }
      if (c == '"') return p + 1;
      if (c != '\\') return failAt(p, std::string(kControlCharacter));
    }
  }

  // A string body that is only checked.
  Read<> skipString() {
    const char* p = pos_;
    for (;;) {
      p = findStringSpecial(p, end_);
      if (p == end_) return failAtEnd(kEofString);
      const auto c = static_cast<unsigned char>(*p);
      if (c == '"') {
        pos_ = p + 1;
        return {};
      }
      if (c == '\\') {
        if (end_ - p < 2) return failAtEnd(kEofString);
        if (kSimpleEscapes[static_cast<unsigned char>(p[1])] != 0) {
          p += 2;
        } else {
          MORLIN_TRY(readUnicodeEscape(p));
        }
      } else if (c < 0x20) {
        return failAt(p, std::string(kControlCharacter));
      } else {
        MORLIN_TRY(skipUtf8(p));
      }
    }
  }

  // Moves `p` over the non-ASCII characters that start there.
  Read<> skipUtf8(const char*& p) const {
    while (p != end_ && static_cast<unsigned char>(*p) >= 0x80) {
      const Utf8Step step = checkUtf8(p, end_);
      if (!step.ok) return failAt(step.next, std::string(kInvalidCodePoint));
      p = step.next;
    }
    return {};
  }

  // The \u escape at `p` (its backslash; the letter after it is not a
  // one-letter escape), with the low surrogate escape that must follow a high
  // one. Moves `p` past it and gives the code point.
  Read<std::uint32_t> readUnicodeEscape(const char*& p) const {
    ++p;
    if (*p != 'u') return failAt(p, std::string(kInvalidEscape));
    ++p;
    std::uint32_t unit;
    MORLIN_TRY(readHex(p, unit));
    if (unit >= 0xDC00 && unit <= 0xDFFF) return failAt(p - 1, std::string(kLoneSurrogate));
    if (unit < 0xD800 || unit > 0xDBFF) return unit;
    for (const char expected : {'\\', 'u'}) {
      if (p == end_) return failAtEnd(kEofString);
      if (*p != expected) return failAt(p, std::string(kEndOfHexEscape));
      ++p;
    }
    std::uint32_t low;
    MORLIN_TRY(readHex(p, low));
    if (low < 0xDC00 || low > 0xDFFF) return failAt(p - 1, std::string(kLoneSurrogate));
    return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }

  // Four hex digits at `p`.
  Read<> readHex(const char*& p, std::uint32_t& unit) const {
    unit = 0;
    for (int i = 0; i < 4; ++i, ++p) {
      if (p == end_) return failAtEnd(kEofString);
      const int digit = hexValue(*p);
      if (digit < 0) return failAt(p, std::string(kInvalidEscape));
      unit = unit << 4 | static_cast<std::uint32_t>(digit);
    }
    return {};
  }

  // --- Skipped values ----------------------------------------------------

  // Checks one whole value of any depth and moves past it. The brackets still
  // open are kept in `nesting_`, not on the call stack.
  Read<> skipValue() {
    nesting_.clear();
    for (;;) {
      int c = peek();
      switch (c) {
        case -1:
          return failAtEnd(kEofValue);
        case '"':
          ++pos_;
          MORLIN_TRY(skipString());
          break;
        case 'n':
          MORLIN_TRY(readLiteral("null"));
          break;
        case 't':
          MORLIN_TRY(readLiteral("true"));
          break;
        case 'f':
          MORLIN_TRY(readLiteral("false"));
          break;
        case '[':
          ++pos_;
          c = peek();
          if (c == ']') {
            ++pos_;
            break;
          }
          if (c < 0) return failAtEnd(kEofList);
          nesting_.push_back('[');
          continue;  // its first item
        case '{':
          ++pos_;
          c = peek();
          if (c == '}') {
            ++pos_;
            break;
          }
          if (c < 0) return failAtEnd(kEofObject);
          if (c != '"') return failHere(kKeyMustBeString);
          MORLIN_TRY(skipKey());
          nesting_.push_back('{');
          continue;  // its first value
        default:
          if (c != '-' && !isDigit(c)) return failHere(kExpectedValue);
          MORLIN_TRY(readNumber(false));
      }
      // A value is complete: close the containers it completes, then go on
      // to the next item or value, if any.
      for (;;) {
        if (nesting_.empty()) return {};
        const bool inList = nesting_.back() == '[';
        c = peek();
        if (c == ',') {
          ++pos_;
          c = peek();
          if (c == (inList ? ']' : '}')) return failHere(kTrailingComma);
          if (c < 0) return failAtEnd(kEofValue);
          if (!inList) {
            if (c != '"') return failHere(kKeyMustBeString);
            MORLIN_TRY(skipKey());
          }
          break;
        }
        if (c == (inList ? ']' : '}')) {
          ++pos_;
          nesting_.pop_back();
          continue;
        }
        if (c < 0) return failAtEnd(inList ? kEofList : kEofObject);
        return failHere(inList ? kExpectedListEnd : kExpectedObjectEnd);
      }
    }
  }

  // A key of a skipped object (at its opening quote) and the colon after it.
  Read<> skipKey() {
    ++pos_;
    MORLIN_TRY(skipString());
    return readColon();
  }

  const char* const begin_;
  const char* pos_;
  const char* const end_;
  VlqMap& record_;
  std::string* arena_ = nullptr;
  std::vector<char> nesting_;  // open brackets of the value being skipped
};

#undef MORLIN_TRY

VlqParseError place(const Fault& fault, std::string_view text) {
  const std::string_view before = text.substr(0, std::min(fault.offset, text.size()));
  const std::size_t lastBreak = before.rfind('\n');
  const std::size_t lineStart = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
  return VlqParseError{fault.description,
                       1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')),
                       before.size() - lineStart + 1};
}

std::vector<std::string_view> orEmpty(
    const std::optional<std::vector<std::optional<std::string_view>>>& list) {
  std::vector<std::string_view> texts;
  if (!list) return texts;
  texts.reserve(list->size());
  for (const auto& text : *list) texts.push_back(text.value_or(std::string_view{}));
  return texts;
}

}  // namespace

std::expected<VlqMap, VlqParseError> parseVlqMap(std::string text) {
  VlqMap record;
  record.text = std::make_unique<const std::string>(std::move(text));
  Reader reader(*record.text, record);
  if (auto read = reader.readRecord(); !read) {
    return std::unexpected(place(read.error(), *record.text));
  }
  return record;
}

VlqMapView makeVlqMapView(const VlqMap& record) {
  VlqMapView view;
  view.mappings = record.mappings;
  view.sources = orEmpty(record.sources);
  view.sourcesContent = orEmpty(record.sourcesContent);
  if (record.names) view.names = *record.names;
  return view;
}

sourcemap::MapResult<sourcemap::SourceMap> buildMapFromVlq(const VlqMapView& view) {
  sourcemap::SourceMap map;
  auto loaded =
      sourcemap::loadVlqMappings(map, view.mappings, view.sources, view.sourcesContent, view.names,
                                 view.lineOffset.value_or(0), view.columnOffset.value_or(0));
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return map;
}

}  // namespace core
