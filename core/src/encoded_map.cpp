#include "encoded_map.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "json_scan.h"

namespace core {

const EncodedMap& refreshEncodedMap(JsSourceMap& object) {
  EncodedMap fresh;
  fresh.mappings = sourcemap::encodeMappings(object.map);
  fresh.names = object.map.names();
  fresh.sources = object.map.sources();
  fresh.sourcesContent = object.map.sourcesContent();
  object.encoded = std::move(fresh);
  return *object.encoded;
}

SourceMapJson makeSourceMapJson(const EncodedMap& encoded) {
  SourceMapJson json;
  json.mappings = encoded.mappings;
  json.names.assign(encoded.names.begin(), encoded.names.end());
  json.sources.assign(encoded.sources.begin(), encoded.sources.end());
  json.sourcesContent.assign(encoded.sourcesContent.begin(), encoded.sourcesContent.end());
  return json;
}

namespace {

class JsonWriter {
 public:
  explicit JsonWriter(std::size_t expected) { out_.reserve(expected); }

  void raw(std::string_view text) { out_.append(text); }

  void string(std::string_view text) {
    out_.push_back('"');
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
      // A piece at a time, with room for the worst case (every byte a \u00xx
      // escape), so the loop below writes without checks of its own.
      const std::size_t piece = std::min<std::size_t>(static_cast<std::size_t>(end - p), 4096);
      const std::size_t used = out_.size();
      out_.resize(used + piece * 6);
      char* const start = out_.data() + used;
      out_.resize(used + static_cast<std::size_t>(escapePiece(p, p + piece, start) - start));
      p += piece;
    }
    out_.push_back('"');
  }

  template <class Item>
  void list(const std::vector<Item>& items) {
    out_.push_back('[');
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) out_.push_back(',');
      optionalString(items[i]);
    }
    out_.push_back(']');
  }

  void optionalString(std::string_view text) { string(text); }
  void optionalString(const std::optional<std::string_view>& text) {
    if (text) {
      string(*text);
    } else {
      raw("null");
    }
  }

  std::string take() { return std::move(out_); }

 private:
  // Writes [p, end) escaped at `out` and returns the end of what was written.
  // Plain bytes go 16 at a time: each block is stored whole and the cursor
  // moves past its plain prefix only, so no copy call is made per run.
  static char* escapePiece(const char* p, const char* const end, char* out) {
    while (p < end) {
#if defined(__SSE2__)
      while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
        const unsigned mask = jsonStringSpecialMask(block);
        if (mask == 0) {
          p += 16;
          out += 16;
          continue;
        }
        const unsigned plain = static_cast<unsigned>(__builtin_ctz(mask));
        p += plain;
        out += plain;
        break;
      }
#endif
      if (p == end) break;
      const auto c = static_cast<unsigned char>(*p++);
      if (!isJsonStringSpecial(c)) {
        *out++ = static_cast<char>(c);
        continue;
      }
      out = escape(c, out);
    }
    return out;
  }

  static char* escape(unsigned char c, char* out) {
    out[0] = '\\';
    if (const char letter = kEscapeLetters[c]; letter != 0) {
      out[1] = letter;
      return out + 2;
    }
    constexpr char hex[] = "0123456789abcdef";
    const char unicode[] = {'u', '0', '0', hex[c >> 4], hex[c & 15]};
    std::memcpy(out + 1, unicode, sizeof unicode);
    return out + 6;
  }

  // The letter of the two-byte escape of a byte; 0 where \u00xx is written.
  static constexpr std::array<char, 256> kEscapeLetters = [] {
    std::array<char, 256> letters{};
    letters['"'] = '"';
    letters['\\'] = '\\';
    letters[0x08] = 'b';
    letters[0x09] = 't';
    letters[0x0A] = 'n';
    letters[0x0C] = 'f';
    letters[0x0D] = 'r';
    return letters;
  }();

  std::string out_;
};

template <class Item>
std::size_t listSize(const std::vector<Item>& items) {
  std::size_t size = 2;
  for (const auto& item : items) size += std::string_view(item.value_or("null")).size() + 3;
  return size;
}

std::size_t listSize(const std::vector<std::string_view>& items) {
  std::size_t size = 2;
  for (const std::string_view item : items) size += item.size() + 3;
  return size;
}

}  // namespace

std::string writeSourceMapJson(const SourceMapJson& json) {
  // Room for the unescaped text; escapes, which are rare, may grow it.
  JsonWriter writer(64 + json.mappings.size() + listSize(json.names) + listSize(json.sources) +
                    listSize(json.sourcesContent));
  writer.raw("{\"version\":");
  writer.raw(std::to_string(json.version));
  writer.raw(",\"mappings\":");
  writer.string(json.mappings);
  writer.raw(",\"names\":");
  writer.list(json.names);
  writer.raw(",\"sources\":");
  writer.list(json.sources);
  writer.raw(",\"sourcesContent\":");
  writer.list(json.sourcesContent);
  writer.raw(",\"file\":");
  writer.optionalString(json.file);
  if (json.sourceRoot) {
    writer.raw(",\"sourceRoot\":");
    writer.string(*json.sourceRoot);
  }
  writer.raw("}");
  return writer.take();
}

}  // namespace core
