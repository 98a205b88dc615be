#include "remap_record.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "json/scan.h"
#include "json/unescape.h"
#include "parallel.h"
#include "thresholds.h"

namespace core::remap {

namespace {

using json::isDigit;
using json::isWhitespace;

// The order must match Key: readTop uses a key's position here as the enum value, and a key that
// is not found gives the position past the end, 9, which is kOther.
constexpr std::string_view kKeys[] = {
    "file",       "sourceRoot",          "sources",  "sourcesContent", "names",
    "ignoreList", "x_google_ignoreList", "mappings", "sections"};
enum Key : std::size_t {
  kFile,
  kSourceRoot,
  kSources,
  kSourcesContent,
  kNames,
  kIgnoreList,
  kGoogleIgnoreList,
  kMappings,
  kSections,
  kOther
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends one UTF-16 unit as UTF-8, a lone surrogate as the three bytes its number gives. The
// halves of a pair arrive one at a time, so the high one is first written alone and taken back
// when the low one follows. With ED A0 BD (D83D) at the end, DE00 gives 10000 + (3D << 10) + 200 =
// 1F600 in hex, written as F0 9F 98 80.
void appendUnit(std::string& out, std::uint32_t c) {
  // A low surrogate right after a lone high one is the second half of a pair.
  if (c >= 0xDC00 && c <= 0xDFFF && out.size() >= 3) {
    const auto* tail = reinterpret_cast<const unsigned char*>(out.data() + out.size() - 3);
    // ED followed by A0 to AF encodes D800 to DBFF, the high surrogates; with B0 to BF it would be
    // a low one, which starts no pair.
    if (tail[0] == 0xED && tail[1] >= 0xA0 && tail[1] <= 0xAF) {
      const std::uint32_t high = 0xD000 | ((tail[1] & 0x3Fu) << 6) | (tail[2] & 0x3Fu);
      out.resize(out.size() - 3);
      c = 0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00);
    }
  }
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// A list emptied, its room kept.
void clearList(TextList& list) {
  list.value = Value{};
  list.items.clear();
  list.badItem.reset();
  list.escaped.clear();
  list.stringified.clear();
}

// A record as a new one is, but for the room of its lists and buffers (its
// text is left as it is).
void clearRecord(RemapRecord& record) {
  record.top = Value{};
  record.file = Value{};
  record.sourceRoot = Value{};
  clearList(record.sources);
  clearList(record.sourcesContent);
  clearList(record.names);
  for (IndexList* list : {&record.ignoreList, &record.googleIgnoreList}) {
    list->value = Value{};
    list->indices.clear();
  }
  record.mappings = Value{};
  record.segments.clear();
  record.segmentsFault.reset();
  record.sections = Value{};
  // Only the first buffer is ever used: one is kept.
  if (!record.decoded.empty()) {
    while (std::next(record.decoded.begin()) != record.decoded.end()) {
      record.decoded.erase_after(record.decoded.begin());
    }
    record.decoded.front().clear();
  }
}

// The letters of the escapes JSON.stringify writes as a backslash and a
// letter: \n, \", \\, \t, \r, \b and \f.
constexpr std::array<bool, 256> kLetterEscape = [] {
  std::array<bool, 256> letters{};
  for (const unsigned char c : {'n', '"', '\\', 't', 'r', 'b', 'f'}) letters[c] = true;
  return letters;
}();

class Reader {
 public:
  explicit Reader(RemapRecord& record)
      : record_(record),
        begin_(record.text.data()),
        pos_(begin_),
        end_(begin_ + record.text.size()) {}

  std::expected<void, SyntaxFault> read() {
    if (!readTop()) return std::unexpected(fault_);
    skipWhitespace();
    // Only whitespace may follow the top value: `{} x` is refused at the x.
    if (pos_ != end_) return fail("Unexpected non-whitespace character after JSON");
    return {};
  }

 private:
  // --- faults ---------------------------------------------------------------
  std::unexpected<SyntaxFault> fail(std::string_view description) {
    setFault(description);
    return std::unexpected(fault_);
  }
  bool setFault(std::string_view description) {
    if (faulted_) return false;
    faulted_ = true;
    const char* at = std::min(pos_, end_);
    std::size_t line = 1;
    const char* lineStart = begin_;
    for (const char* p = begin_; p < at; ++p) {
      if (*p == '\n') {
        ++line;
        lineStart = p + 1;
      }
    }
    std::string text(description);
    if (at == end_) {
      // Running out of text replaces the description that was passed, so an unterminated string is
      // also reported as an unexpected end.
      text = "Unexpected end of JSON input";
    } else if (description.empty()) {
      const auto c = static_cast<unsigned char>(*at);
      // Only printable ASCII is quoted, as any other byte may be a control character or one piece
      // of a longer UTF-8 sequence.
      text = c >= 0x20 && c < 0x7F ? "Unexpected token '" + std::string(1, *at) + "'"
                                   : "Unexpected character";
    }
    fault_ = SyntaxFault{std::move(text), line, static_cast<std::size_t>(at - lineStart) + 1};
    return false;
  }
  bool unexpected() { return setFault(""); }

  // --- scalars --------------------------------------------------------------
  void skipWhitespace() {
    while (pos_ != end_ && isWhitespace(*pos_)) ++pos_;
  }
  // The next byte that is not whitespace, left unconsumed, or -1 at the end. The byte is read as
  // unsigned, so one above 7F cannot be mistaken for the -1.
  int peek() {
    skipWhitespace();
    return pos_ != end_ ? static_cast<unsigned char>(*pos_) : -1;
  }

  bool literal(std::string_view word) {
    for (const char expected : word) {
      if (pos_ == end_ || *pos_ != expected) return unexpected();
      ++pos_;
    }
    return true;
  }

  // Walks JSON's number grammar by hand before converting, because from_chars on its own would
  // also take `01` or `1.`.
  bool number(double& value) {
    const char* start = pos_;
    if (pos_ != end_ && *pos_ == '-') ++pos_;
    if (pos_ == end_) return unexpected();
    // A leading zero is the whole integer part. Of `01` only the 0 is consumed, and the caller
    // then meets the 1 where it expects a separator or an end.
    if (*pos_ == '0') {
      ++pos_;
    } else if (isDigit(*pos_)) {
      while (pos_ != end_ && isDigit(*pos_)) ++pos_;
    } else {
      return unexpected();
    }
    if (pos_ != end_ && *pos_ == '.') {
      ++pos_;
      if (pos_ == end_ || !isDigit(*pos_)) return unexpected();
      while (pos_ != end_ && isDigit(*pos_)) ++pos_;
    }
    if (pos_ != end_ && (*pos_ == 'e' || *pos_ == 'E')) {
      ++pos_;
      if (pos_ != end_ && (*pos_ == '+' || *pos_ == '-')) ++pos_;
      if (pos_ == end_ || !isDigit(*pos_)) return unexpected();
      while (pos_ != end_ && isDigit(*pos_)) ++pos_;
    }
    const auto [ptr, ec] = std::from_chars(start, pos_, value);
    if (ec == std::errc::result_out_of_range) {
      // Too large gives an infinity, too small a zero, as JSON.parse gives.
      const bool negative = *start == '-';
      const char* e = std::find_if(start, pos_, [](char c) { return c == 'e' || c == 'E'; });
      const bool tiny = e != pos_ && e + 1 != pos_ && e[1] == '-';
      value = tiny ? (negative ? -0.0 : 0.0) : (negative ? -INFINITY : INFINITY);
    }
    static_cast<void>(ptr);
    return true;
  }

  // The escape at `pos_` (its backslash) checked and passed over; whether it
  // is one JSON.stringify writes: a letter, or lower-case \u00xx for a
  // control character that has none (\u0041, \/ or a surrogate are not).
  bool escape(bool& stringified) {
    ++pos_;
    if (pos_ == end_) return setFault("Unterminated string in JSON");
    const char* const letter = pos_;
    const char c = *pos_++;
    if (c == 'u') {
      for (int i = 0; i < 4; ++i, ++pos_) {
        if (pos_ == end_ || hexValue(*pos_) < 0) return setFault("Bad Unicode escape in JSON");
      }
      // Only 0000-001f can be, in lower case, and not those with a letter.
      const char high = letter[3], low = letter[4];
      stringified = letter[1] == '0' && letter[2] == '0' &&
                    ((high == '0' &&
                      ((low >= '0' && low <= '7') || low == 'b' || low == 'e' || low == 'f')) ||
                     (high == '1' && (isDigit(low) || (low >= 'a' && low <= 'f'))));
      return true;
    }
    if (c != '"' && c != '\\' && c != '/' && c != 'b' && c != 'f' && c != 'n' && c != 'r' &&
        c != 't') {
      --pos_;
      return setFault("Bad escaped character in JSON");
    }
    stringified = c != '/';
    return true;
  }

  // A string at its opening quote, checked and passed over: `body` is what
  // stands between its quotes, `escaped` whether that holds escapes, `ascii`
  // whether it is ASCII with only escapes that JSON.stringify writes (then it
  // is its own written form). The scan runs on a local pointer (pos_ is set
  // only where a fault is found); the escapes JSON.stringify writes with a
  // letter, nearly all of those in source contents, are passed over here and
  // only the others go through escape().
  bool written(std::string_view& body, bool& escaped, bool& ascii) {
    const char* const start = pos_ + 1;
    const char* const end = end_;
    const char* p = start;
    bool anyEscape = false, plain = true;
#if defined(__SSE2__)
    // Blocks of 64 bytes whose escapes all have a letter JSON.stringify writes
    // are passed over whole; the scan below takes over at the first other.
    const json::LetterBlocks blocks =
        json::passLetterBlocks<json::NonAscii::Pass, kLetterEscape>(p, end);
    anyEscape = blocks.backslashes;
    plain = !blocks.nonAscii;
    if (blocks.closed) {
      body = std::string_view(start, static_cast<std::size_t>(blocks.at - start));
      pos_ = blocks.at + 1;
      escaped = anyEscape;
      ascii = plain;
      return true;
    }
    p = blocks.at;
    // Whole blocks of 32 bytes, while one more byte follows for the letter of
    // an escape at a block's end. Source contents hold an escape (\n at least)
    // on nearly every line: each special byte of a block is taken from the
    // block's mask in turn, and the scan goes on past an escape inside the
    // block rather than loading it again from the escape's letter.
    while (end - p > 32) {
      const json::BlockMasks masks = json::blockMasks(p);
      unsigned mask = plain ? masks.special | masks.nonAscii : masks.special;
      std::size_t next = 32;  // where the next block starts
      bool again = false;     // whether it starts at p instead, set anew
      while (mask != 0) {
        const unsigned i = static_cast<unsigned>(__builtin_ctz(mask));
        const auto c = static_cast<unsigned char>(p[i]);
        if (c == '"') {
          body = std::string_view(start, static_cast<std::size_t>(p + i - start));
          pos_ = p + i + 1;
          escaped = anyEscape;
          ascii = plain;
          return true;
        }
        if (c == '\\') {
          anyEscape = true;
          if (kLetterEscape[static_cast<unsigned char>(p[i + 1])]) {
            if (i == 31) {
              next = 33;  // the letter is the next block's first byte
              break;
            }
            mask &= ~(3u << i);
            continue;
          }
          pos_ = p + i;
          bool stringified = false;
          if (!escape(stringified)) return false;
          plain = plain && stringified;
          p = pos_;
          again = true;
          break;
        }
        if (c < 0x20) {
          pos_ = p + i;
          return setFault("Bad control character in string literal in JSON");
        }
        plain = false;  // from here on only the other bytes are looked at
        mask &= ~masks.nonAscii;
      }
      if (!again) p += next;
    }
#endif
    for (;;) {
      p = plain ? json::findStringSpecial<json::NonAscii::Stop>(p, end)
                : json::findStringSpecial<json::NonAscii::Pass>(p, end);
      if (p == end) {
        pos_ = p;
        return setFault("Unterminated string in JSON");
      }
      const auto c = static_cast<unsigned char>(*p);
      if (c == '"') break;
      if (c == '\\') {
        anyEscape = true;
        if (end - p >= 2 && kLetterEscape[static_cast<unsigned char>(p[1])]) {
          p += 2;
          continue;
        }
        pos_ = p;
        bool stringified = false;
        if (!escape(stringified)) return false;
        plain = plain && stringified;
        p = pos_;
        continue;
      }
      if (c < 0x20) {
        pos_ = p;
        return setFault("Bad control character in string literal in JSON");
      }
      plain = false;  // from here on only the other bytes are looked at
      ++p;
    }
    body = std::string_view(start, static_cast<std::size_t>(p - start));
    pos_ = p + 1;
    escaped = anyEscape;
    ascii = plain;
    return true;
  }

  // A string at its opening quote, decoded into `out`; with none, only checked.
  bool string(std::string_view* out) {
    if (out == nullptr) {
      std::string_view body;
      bool escaped = false, ascii = false;
      return written(body, escaped, ascii);
    }
    const char* start = ++pos_;
    pos_ = json::findStringSpecial<json::NonAscii::Pass>(pos_, end_);
    if (pos_ != end_ && *pos_ == '"') {
      if (out) *out = std::string_view(start, static_cast<std::size_t>(pos_ - start));
      ++pos_;
      return true;
    }
    std::string& buffer = arena(start);
    const std::size_t first = buffer.size();
    buffer.append(start, static_cast<std::size_t>(pos_ - start));
    for (;;) {
      if (pos_ == end_) return setFault("Unterminated string in JSON");
      const char c = *pos_;
      if (c == '"') {
        ++pos_;
        break;
      }
      if (c != '\\') {
        setFault("Bad control character in string literal in JSON");
        return false;
      }
      ++pos_;
      if (pos_ == end_) return setFault("Unterminated string in JSON");
      switch (*pos_++) {
        case '"':
          buffer.push_back('"');
          break;
        case '\\':
          buffer.push_back('\\');
          break;
        case '/':
          buffer.push_back('/');
          break;
        case 'b':
          buffer.push_back('\b');
          break;
        case 'f':
          buffer.push_back('\f');
          break;
        case 'n':
          buffer.push_back('\n');
          break;
        case 'r':
          buffer.push_back('\r');
          break;
        case 't':
          buffer.push_back('\t');
          break;
        case 'u': {
          std::uint32_t unit = 0;
          for (int i = 0; i < 4; ++i, ++pos_) {
            const int digit = pos_ != end_ ? hexValue(*pos_) : -1;
            if (digit < 0) return setFault("Bad Unicode escape in JSON");
            unit = unit << 4 | static_cast<std::uint32_t>(digit);
          }
          appendUnit(buffer, unit);
          // A raw low surrogate may follow an escaped high one.
          if (end_ - pos_ >= 3 && static_cast<unsigned char>(pos_[0]) == 0xED &&
              static_cast<unsigned char>(pos_[1]) >= 0xB0) {
            const std::uint32_t low = 0xD000 |
                                      ((static_cast<unsigned char>(pos_[1]) & 0x3Fu) << 6) |
                                      (static_cast<unsigned char>(pos_[2]) & 0x3Fu);
            pos_ += 3;
            appendUnit(buffer, low);
          }
          break;
        }
        default:
          --pos_;
          return setFault("Bad escaped character in JSON");
      }
      const char* run = pos_;
      pos_ = json::findStringSpecial<json::NonAscii::Pass>(pos_, end_);
      if (run != pos_) {
        // A raw high surrogate may stand before an escaped low one: appendUnit
        // pairs them, as it looks at what the buffer ends with.
        buffer.append(run, static_cast<std::size_t>(pos_ - run));
      }
    }
    if (out) *out = std::string_view(buffer).substr(first);
    if (!out) buffer.resize(first);
    return true;
  }

  // One buffer for every decoded string, reserved once for what is left of the
  // text from the first of them: decoding never lengthens a string, so the
  // buffer never moves and views into it stay valid.
  std::string& arena(const char* from) {
    if (arena_ == nullptr) {
      // A record read again keeps its one buffer (see clearRecord).
      arena_ =
          record_.decoded.empty() ? &record_.decoded.emplace_front() : &record_.decoded.front();
      arena_->clear();
      arena_->reserve(static_cast<std::size_t>(end_ - from));
    }
    return *arena_;
  }

  // --- values ---------------------------------------------------------------
  // Any value, checked and passed over; its kind and truthiness noted.
  bool value(Value& into) {
    into = Value{};
    // The open brackets, innermost last. With this stack in place of recursion, deep nesting costs
    // a byte a level and cannot exhaust the call stack. For `[1,{"a":2}]` it grows to `[`, then to
    // `[{` after the comma, and is emptied again by the two closing brackets. What is read while
    // it is not empty is checked but leaves `into` alone.
    std::vector<char> nesting;
    for (;;) {
      const int c = peek();
      bool opened = false;
      if (c == '"') {
        std::string_view text;
        // A nested string has nowhere to go, so it is checked without being decoded.
        if (!string(nesting.empty() ? &text : nullptr)) return false;
        if (nesting.empty()) into = Value{ValueKind::String, !text.empty(), text};
      } else if (c == '[' || c == '{') {
        if (nesting.empty())
          into = Value{c == '[' ? ValueKind::Array : ValueKind::Object, true, {}};
        nesting.push_back(static_cast<char>(c));
        ++pos_;
        opened = true;
      } else if (c == 't' || c == 'f' || c == 'n') {
        if (!literal(c == 't' ? "true" : c == 'f' ? "false" : "null")) return false;
        if (nesting.empty()) {
          into = Value{c == 'n' ? ValueKind::Null : ValueKind::Boolean, c == 't', {}};
        }
      } else if (c == '-' || (c >= 0 && isDigit(c))) {
        double number = 0;
        if (!this->number(number)) return false;
        if (nesting.empty()) into = Value{ValueKind::Number, number != 0, {}};
      } else {
        return unexpected();
      }
      // Close what is complete, then on to the next item of the innermost open one.
      for (bool first = opened;; first = false) {
        if (nesting.empty()) return true;
        const char open = nesting.back();
        const int next = peek();
        if (next == (open == '[' ? ']' : '}')) {
          ++pos_;
          nesting.pop_back();
          // The value just closed is itself an item of the one around it, so the loop looks again:
          // `]]` closes two levels here. `first` is false from now on, and the outer level must go
          // on with a comma or its own bracket.
          continue;
        }
        // Right after an opening bracket the first item comes without a comma; after any complete
        // item one is required.
        if (!first) {
          if (next != ',') return unexpected();
          ++pos_;
          if (open == '[' && peek() == ']') return unexpected();
        }
        // The key and its colon are consumed here, which leaves the outer loop to start on a value
        // whether the container is an array or an object.
        if (open == '{') {
          if (peek() != '"') return unexpected();
          if (!string(nullptr)) return false;
          if (peek() != ':') return unexpected();
          ++pos_;
        }
        break;
      }
    }
  }

  // Items of an array at its opening bracket, each read by `item`.
  template <class Item>
  bool items(Item&& item) {
    // `item` must consume exactly one value and may return false only with a fault recorded; the
    // loop itself handles the commas and the closing bracket.
    ++pos_;
    for (std::size_t index = 0;; ++index) {
      int c = peek();
      if (c == ']') {
        if (index > 0) return unexpected();  // after a ','
        ++pos_;
        return true;
      }
      if (!item(index)) return false;
      c = peek();
      if (c == ']') {
        ++pos_;
        return true;
      }
      if (c != ',') return unexpected();
      ++pos_;
      // A comma has to lead to another item: `[1,]` is refused at the bracket.
      if (peek() == ']') return unexpected();
    }
  }

  bool textList(TextList& list, bool keepWritten = false) {
    clearList(list);
    if (peek() != '[') return value(list.value);
    list.value = Value{ValueKind::Array, true, {}};
    // The items gather in a list kept from call to call and go into the
    // record at their number: one allocation a list, however long.
    thread_local std::vector<std::optional<std::string_view>> gathered;
    gathered.clear();
    std::size_t count = 0;
    const bool ok = items([&](std::size_t) {
      const int c = peek();
      if (c == '"' && keepWritten) {
        std::string_view body;
        bool escaped = false, ascii = false;
        if (!written(body, escaped, ascii)) return false;
        gathered.emplace_back(body);
        list.escaped.push_back(escaped);
        list.stringified.push_back(ascii);
      } else if (c == '"') {
        std::string_view text;
        if (!string(&text)) return false;
        gathered.emplace_back(text);
      } else {
        if (keepWritten) {
          list.escaped.push_back(false);
          list.stringified.push_back(false);
        }
        Value item;
        if (!value(item)) return false;
        if (item.kind != ValueKind::Null && !list.badItem) list.badItem = count;
        gathered.emplace_back();
      }
      ++count;
      return true;
    });
    list.items.assign(gathered.begin(), gathered.end());
    return ok;
  }

  bool indexList(IndexList& list) {
    list.value = Value{};
    list.indices.clear();
    if (peek() != '[') return value(list.value);
    list.value = Value{ValueKind::Array, true, {}};
    return items([&](std::size_t) {
      const int c = peek();
      if (c == '-' || (c >= 0 && isDigit(c))) {
        double number = 0;
        if (!this->number(number)) return false;
        // includes() finds a source index only in a number of the same value.
        if (number >= 0 && number < 4294967296.0 && std::floor(number) == number) {
          list.indices.push_back(static_cast<std::uint32_t>(number));
        }
        return true;
      }
      Value item;
      return value(item);
    });
  }

  // `mappings` as arrays: lines of segments of numbers.
  bool segmentsValue() {
    // The arrays are flattened into counts followed by what they count: the number of lines, for
    // each line its number of segments, for each segment its number of fields and the fields.
    // `[[[0,0,1,2]],[]]` becomes 2,1,4,0,0,1,2,0.
    record_.segments.clear();
    record_.segmentsFault.reset();
    std::vector<std::int32_t>& flat = record_.segments;
    flat.push_back(0);
    const auto bad = [&](std::string text) {
      // A wrong shape is no syntax fault: the first is remembered and the walk goes on, so broken
      // JSON further along is still found.
      if (!record_.segmentsFault) record_.segmentsFault = std::move(text);
    };
    return items([&](std::size_t line) {
      ++flat[0];
      if (peek() != '[') {
        bad("line " + std::to_string(line) + " is not an array");
        flat.push_back(0);
        Value skipped;
        return value(skipped);
      }
      // An index and not a reference, because `flat` may move as it grows while the count is still
      // being raised.
      const std::size_t countAt = flat.size();
      flat.push_back(0);
      return items([&](std::size_t segment) {
        ++flat[countAt];
        const std::string place =
            "segment " + std::to_string(segment) + " of line " + std::to_string(line);
        if (peek() != '[') {
          bad(place + " is not an array");
          // The layout has to stay readable, so the item counts as a segment with one field of 0.
          flat.push_back(1);
          flat.push_back(0);
          Value skipped;
          return value(skipped);
        }
        const std::size_t fieldsAt = flat.size();
        flat.push_back(0);
        return items([&](std::size_t) {
          ++flat[fieldsAt];
          const int c = peek();
          if (c == '-' || (c >= 0 && isDigit(c))) {
            double number = 0;
            if (!this->number(number)) return false;
            // Fields are stored as signed 32-bit integers, so 2^31 and above are refused along
            // with negative numbers and fractions; casting a double outside that range would be
            // undefined.
            if (!(number >= 0 && number < 2147483648.0 && std::floor(number) == number)) {
              bad(place + " holds a value that is no position");
              number = 0;
            }
            flat.push_back(static_cast<std::int32_t>(number));
            return true;
          }
          bad(place + " holds a value that is no number");
          flat.push_back(0);
          Value skipped;
          return value(skipped);
        });
      });
    });
  }

  bool readTop() {
    const int c = peek();
    // Valid JSON that is no object is not a fault here: its kind goes into `top`, and the other
    // fields keep their initial state.
    if (c != '{') return value(record_.top);
    record_.top = Value{ValueKind::Object, true, {}};
    ++pos_;
    for (bool first = true;; first = false) {
      int next = peek();
      if (next == '}') {
        if (!first) return unexpected();
        ++pos_;
        return true;
      }
      if (next != '"') return unexpected();
      std::string_view key;
      if (!string(&key)) return false;
      const auto index = static_cast<std::size_t>(
          std::find(std::begin(kKeys), std::end(kKeys), key) - std::begin(kKeys));
      if (peek() != ':') return unexpected();
      ++pos_;
      peek();
      bool ok = true;
      switch (index) {
        case kFile:
          ok = value(record_.file);
          break;
        case kSourceRoot:
          ok = value(record_.sourceRoot);
          break;
        case kSources:
          ok = textList(record_.sources);
          break;
        case kSourcesContent:
          // Contents are kept as they stand between their quotes, with a flag for those that hold
          // escapes.
          ok = textList(record_.sourcesContent, true);
          break;
        case kNames:
          ok = textList(record_.names);
          break;
        case kIgnoreList:
          ok = indexList(record_.ignoreList);
          break;
        case kGoogleIgnoreList:
          ok = indexList(record_.googleIgnoreList);
          break;
        case kMappings:
          // An array is flattened into `segments`; a text or a value of any other kind is only
          // noted.
          if (peek() == '[') {
            record_.mappings = Value{ValueKind::Array, true, {}};
            ok = segmentsValue();
          } else {
            ok = value(record_.mappings);
          }
          break;
        case kSections:
          // Sections are checked and their kind noted, but nothing inside them is read into the
          // record.
          ok = value(record_.sections);
          break;
        default: {
          // The value of an unknown key is dropped, yet it must be valid JSON.
          Value skipped;
          ok = value(skipped);
        }
      }
      if (!ok) return false;
      next = peek();
      if (next == '}') {
        ++pos_;
        return true;
      }
      if (next != ',') return unexpected();
      ++pos_;
      if (peek() == '}') return unexpected();
    }
  }

  RemapRecord& record_;
  const char* const begin_;
  const char* pos_;
  const char* const end_;
  // Null until the first string that has to be decoded.
  std::string* arena_ = nullptr;
  bool faulted_ = false;
  SyntaxFault fault_;
};

}  // namespace

// The byte after `body` must be readable and be its closing quote, as it is for a body taken from
// a record's text. The scan includes that quote, and stopping exactly there means that nothing
// inside the body stopped it earlier.
bool inWrittenForm(std::string_view body) {
  const char* const end = body.data() + body.size();
  const auto stop = json::findRewrite(body.data(), end + 1);
  return stop && *stop == end;
}

// Decodes a body that Reader::written has accepted. It relies on those checks: each backslash is
// taken to have a complete escape behind it, so neither the byte after it nor the hex digits are
// tested again.
std::string decodeWritten(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  const char* p = body.data();
  const char* const end = p + body.size();
  while (p != end) {
    const char* run = p;
    while (p != end && *p != '\\') ++p;
    out.append(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    const char c = p[1];
    // Past the backslash and its letter; for a `u` this leaves `p` at the first of the four
    // digits.
    p += 2;
    switch (c) {
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        std::uint32_t unit = 0;
        for (int i = 0; i < 4; ++i) unit = unit << 4 | static_cast<std::uint32_t>(hexValue(*p++));
        appendUnit(out, unit);
        // A raw low surrogate may follow an escaped high one.
        if (end - p >= 3 && static_cast<unsigned char>(p[0]) == 0xED &&
            static_cast<unsigned char>(p[1]) >= 0xB0) {
          const std::uint32_t low = 0xD000 | ((static_cast<unsigned char>(p[1]) & 0x3Fu) << 6) |
                                    (static_cast<unsigned char>(p[2]) & 0x3Fu);
          p += 3;
          appendUnit(out, low);
        }
        break;
      }
      default:  // '"', '\\' and '/'
        out.push_back(c);
    }
  }
  return out;
}

std::expected<RemapRecord, SyntaxFault> readRemapRecord(std::string text) {
  RemapRecord record;
  record.text = std::move(text);
  // The record's views point into its text and the record is moved after
  // this: a text short enough to live inside its string would move with it.
  if (record.text.capacity() <= std::string().capacity())
    record.text.reserve(std::string().capacity() + 1);
  Reader reader(record);
  if (auto read = reader.read(); !read) return std::unexpected(std::move(read.error()));
  return record;
}

std::optional<SyntaxFault> readRemapRecordAgain(RemapRecord& record) {
  clearRecord(record);
  if (record.text.capacity() <= std::string().capacity())
    record.text.reserve(std::string().capacity() + 1);
  Reader reader(record);
  if (auto read = reader.read(); !read) return std::move(read.error());
  return std::nullopt;
}

// The results stand in the order of the texts, each a record or its own fault, so one broken text
// does not keep the others from being read.
std::vector<std::expected<RemapRecord, SyntaxFault>> readRemapRecords(
    std::vector<std::string> texts) {
  std::size_t total = 0;
  for (const std::string& text : texts) total += text.size();
  std::vector<std::expected<RemapRecord, SyntaxFault>> records(texts.size());
  // Each call touches only its own text and its own slot, so the calls may run at the same time.
  // The condition holds for two or more texts that together reach the threshold.
  pool::forEach(texts.size(), texts.size() > 1 && total >= pool::kDecodeBytes,
                [&](std::size_t k) { records[k] = readRemapRecord(std::move(texts[k])); });
  return records;
}

}  // namespace core::remap
