#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source_map.h"

namespace core {

// A map in its written form, cached beside the map by toString and toUrl.
struct EncodedMap {
  std::string mappings;
  std::vector<std::string> names;
  std::vector<std::string> sources;
  std::vector<std::string> sourcesContent;

  friend bool operator==(const EncodedMap&, const EncodedMap&) = default;
};

// The native object behind one JavaScript SourceMap instance.
struct JsSourceMap {
  sourcemap::SourceMap map;
  std::optional<EncodedMap> encoded;
};

// The record written as JSON. It lives for one call and borrows its texts from
// the EncodedMap it was made from.
struct SourceMapJson {
  std::uint8_t version = 3;
  std::string_view mappings;
  std::vector<std::string_view> names;
  std::vector<std::optional<std::string_view>> sources;
  std::vector<std::optional<std::string_view>> sourcesContent;
  std::optional<std::string_view> file;
  std::optional<std::string_view> sourceRoot;
};

// Encodes the map (sorting its lines) and replaces the cached EncodedMap.
const EncodedMap& refreshEncodedMap(JsSourceMap& object);
SourceMapJson makeSourceMapJson(const EncodedMap& encoded);
std::string writeSourceMapJson(const SourceMapJson& json);

}  // namespace core
