#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source_map.h"

namespace core {

// The record written as JSON. It lives for one call and borrows its texts.
struct SourceMapJson {
  std::uint8_t version = 3;
  std::string_view mappings;
  std::vector<std::string_view> names;
  std::vector<std::optional<std::string_view>> sources;
  std::vector<std::optional<std::string_view>> sourcesContent;
  std::optional<std::string_view> file;
  std::optional<std::string_view> sourceRoot;
};

// The record of `map` with `mappings` as its mappings text; its tables are
// borrowed, not copied.
SourceMapJson makeSourceMapJson(const sourcemap::SourceMap& map, std::string_view mappings);

std::string writeSourceMapJson(const SourceMapJson& json);

// The JSON text of `map`. Its mappings are encoded first, which sorts the
// lines that are out of order; nothing but the map is left once it is written.
std::string writeSourceMapJson(sourcemap::SourceMap& map);

}  // namespace core
