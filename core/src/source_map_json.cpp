#include "source_map_json.h"

#include <tbb/parallel_for.h>

#include <cstring>
#include <numeric>

#include "json/escape.h"

namespace core {

namespace {

using json::escapedLength;
using json::writeEscaped;

// Texts from this size on (source contents of large bundles) are measured and
// escaped in pieces on the worker pool; the escaped pieces join exactly.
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

SourceMapJson makeSourceMapJson(const sourcemap::SourceMap& map, std::string_view mappings) {
  SourceMapJson json;
  json.mappings = mappings;
  json.names.assign(map.names().begin(), map.names().end());
  json.sources.assign(map.sources().begin(), map.sources().end());
  json.sourcesContent.assign(map.sourcesContent().begin(), map.sourcesContent().end());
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

std::string writeSourceMapJson(sourcemap::SourceMap& map) {
  const std::string mappings = sourcemap::encodeMappings(map);
  return writeSourceMapJson(makeSourceMapJson(map, mappings));
}

}  // namespace core
