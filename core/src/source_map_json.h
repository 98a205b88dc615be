#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "merge_options.h"
#include "source_map.h"

namespace core {

// What is written of a map: its mappings text and its tables, borrowed for
// the one call that writes them. The contents are in written form, as the
// maps that core builds hold them (see record.h), and are copied as they are.
struct SourceMapJson {
  std::string_view mappings;
  std::span<const std::string> names;
  std::span<const std::string> sources;
  std::span<const std::string> sourcesContent;
  // Written after sourcesContent, and only when not empty.
  std::span<const std::uint32_t> ignoreList = {};
  // Null when unset.
  std::optional<std::string_view> file = std::nullopt;
};

// The JSON text of the record: version 3, and `file` null unless set.
std::string writeSourceMapJson(const SourceMapJson& json);

// The JSON text of `map`, whose contents are in written form. Its mappings
// are encoded first, which sorts the lines that are out of order; nothing but
// the map is left once it is written.
std::string writeSourceMapJson(sourcemap::SourceMap& map);
// As above, with what a merge gave besides the map.
std::string writeSourceMapJson(sourcemap::SourceMap& map, const MapExtras& extras);
// As above into `out`, replacing what it held; its storage is reused.
void writeSourceMapJson(sourcemap::SourceMap& map, const MapExtras& extras, std::string& out);

}  // namespace core
