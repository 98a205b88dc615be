#include "encoded_map.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include "json_scan.h"

namespace core {

namespace {

// The letter of the two-byte escape of a byte; 0 where \u00xx is written.
constexpr std::array<char, 256> kEscapeLetters = [] {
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

// What escaping adds to a special byte's one.
constexpr std::size_t escapeGrowth(unsigned char c) {
  return kEscapeLetters[c] != 0 ? 1 : 5;
}

// The length of `text` written as the body of a JSON string.
std::size_t escapedLength(std::string_view text) {
  std::size_t length = text.size();
  const char* p = text.data();
  const char* const end = p + text.size();
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    for (unsigned mask =
             jsonStringSpecialMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
         mask != 0; mask &= mask - 1) {
      length += escapeGrowth(static_cast<unsigned char>(p[__builtin_ctz(mask)]));
    }
  }
#endif
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (isJsonStringSpecial(c)) length += escapeGrowth(c);
  }
  return length;
}

char* writeEscape(unsigned char c, char* out) {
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

// Writes `text` escaped at `out` and returns the end of what was written.
// Plain bytes go 16 at a time: each block is stored whole and the cursor moves
// past its plain prefix only. The store stays inside the string's own output:
// while 16 bytes of input are left, at least 16 bytes of output are to come.
char* writeEscaped(std::string_view text, char* out) {
  const char* p = text.data();
  const char* const end = p + text.size();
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
      const auto plain = static_cast<unsigned>(__builtin_ctz(mask));
      p += plain;
      out += plain;
      break;
    }
#endif
    if (p == end) break;
    const auto c = static_cast<unsigned char>(*p++);
    out = isJsonStringSpecial(c) ? writeEscape(c, out) : (*out = static_cast<char>(c), out + 1);
  }
  return out;
}

// Texts from this size on (source contents of large bundles) are measured,
// escaped and copied in pieces on the worker pool. Escaping works byte by
// byte, so a text cut anywhere escapes to the concatenation of its pieces.
constexpr std::size_t kParallelTextBytes = 1 << 20;
constexpr std::size_t kPieceBytes = 1 << 18;

std::size_t pieceCount(std::size_t size) {
  return (size + kPieceBytes - 1) / kPieceBytes;
}

std::string_view piece(std::string_view text, std::size_t index) {
  return text.substr(index * kPieceBytes, kPieceBytes);
}

// The escaped length of every piece of `text`.
std::vector<std::size_t> pieceLengths(std::string_view text) {
  std::vector<std::size_t> lengths(pieceCount(text.size()));
  tbb::parallel_for(std::size_t{0}, lengths.size(),
                    [&](std::size_t i) { lengths[i] = escapedLength(piece(text, i)); });
  return lengths;
}

// Writes a large text in pieces at the offsets its piece lengths give.
char* writePieces(std::string_view text, const std::vector<std::size_t>& lengths, char* out) {
  std::vector<std::size_t> offsets(lengths.size());
  std::exclusive_scan(lengths.begin(), lengths.end(), offsets.begin(), std::size_t{0});
  tbb::parallel_for(std::size_t{0}, lengths.size(),
                    [&](std::size_t i) { writeEscaped(piece(text, i), out + offsets[i]); });
  return out + offsets.back() + lengths.back();
}

// A copy of `text`, made in pieces on the pool when it is large.
std::string copyText(const std::string& text) {
  if (text.size() < kParallelTextBytes) return text;
  std::string copy;
  copy.resize_and_overwrite(text.size(), [&](char* buffer, std::size_t size) {
    tbb::parallel_for(std::size_t{0}, pieceCount(size), [&](std::size_t i) {
      const std::string_view part = piece(text, i);
      std::memcpy(buffer + i * kPieceBytes, part.data(), part.size());
    });
    return size;
  });
  return copy;
}

// Sizes the text. The piece lengths of large texts are kept, in the order the
// texts come, for the write that follows.
struct Measure {
  std::size_t size = 0;
  std::vector<std::vector<std::size_t>> pieces;
  void raw(std::string_view text) { size += text.size(); }
  void string(std::string_view text) {
    size += 2;
    if (text.size() < kParallelTextBytes) {
      size += escapedLength(text);
      return;
    }
    pieces.push_back(pieceLengths(text));
    size += std::accumulate(pieces.back().begin(), pieces.back().end(), std::size_t{0});
  }
};

// Writes the text into a buffer of the measured size.
struct Write {
  char* out;
  const std::vector<std::vector<std::size_t>>& pieces;
  std::size_t nextLarge = 0;
  void raw(std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    out += text.size();
  }
  void string(std::string_view text) {
    *out++ = '"';
    out = text.size() < kParallelTextBytes ? writeEscaped(text, out)
                                           : writePieces(text, pieces[nextLarge++], out);
    *out++ = '"';
  }
};

template <class Sink>
void optionalString(Sink& sink, const std::optional<std::string_view>& text) {
  if (text) {
    sink.string(*text);
  } else {
    sink.raw("null");
  }
}

template <class Sink>
void optionalString(Sink& sink, std::string_view text) {
  sink.string(text);
}

template <class Sink, class Item>
void list(Sink& sink, const std::vector<Item>& items) {
  sink.raw("[");
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) sink.raw(",");
    optionalString(sink, items[i]);
  }
  sink.raw("]");
}

// The document, member by member; measured first, then written at its exact size.
template <class Sink>
void emit(Sink& sink, const SourceMapJson& json, std::string_view version) {
  sink.raw("{\"version\":");
  sink.raw(version);
  sink.raw(",\"mappings\":");
  sink.string(json.mappings);
  sink.raw(",\"names\":");
  list(sink, json.names);
  sink.raw(",\"sources\":");
  list(sink, json.sources);
  sink.raw(",\"sourcesContent\":");
  list(sink, json.sourcesContent);
  sink.raw(",\"file\":");
  optionalString(sink, json.file);
  if (json.sourceRoot) {
    sink.raw(",\"sourceRoot\":");
    sink.string(*json.sourceRoot);
  }
  sink.raw("}");
}

}  // namespace

const EncodedMap& refreshEncodedMap(JsSourceMap& object) {
  EncodedMap fresh;
  fresh.mappings = sourcemap::encodeMappings(object.map);
  fresh.names = object.map.names();
  fresh.sources = object.map.sources();
  fresh.sourcesContent.reserve(object.map.sourcesContent().size());
  for (const std::string& content : object.map.sourcesContent()) {
    fresh.sourcesContent.push_back(copyText(content));
  }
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

std::string writeSourceMapJson(const SourceMapJson& json) {
  const std::string version = std::to_string(json.version);
  Measure measure;
  emit(measure, json, version);
  std::string text;
  // Filled in place: no zeroing first, and no growing copies of a text that
  // is often tens of MB.
  text.resize_and_overwrite(measure.size, [&](char* buffer, std::size_t size) {
    Write write{buffer, measure.pieces};
    emit(write, json, version);
    return size;
  });
  return text;
}

}  // namespace core
