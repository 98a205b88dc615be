/*
 * Decodes a mappings text into a map against small default tables, then copies one line out to
 * compare with expected mappings.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "decode.h"
#include "source_map.h"

// The inputs of the decoder's tests and what they read back.
namespace sourcemap::test {

// Holds views only, so the strings behind them must outlive it; by default 0 is the one valid
// source and name index.
struct Input {
  std::vector<std::string_view> sources{"a.js"};
  std::vector<std::string_view> contents{};
  std::vector<std::string_view> names{"n"};
};

inline MapResult<void> load(SourceMap& map, std::string_view text, const Input& in = {}) {
  return loadVlqMappings(map, text, in.sources, in.contents, in.names);
}

inline std::vector<Mapping> lineOf(const SourceMap& map, std::size_t line) {
  // Empty lines ending a text are not kept, so asking for one throws.
  if (line >= map.mappingLines().size()) throw std::out_of_range("no such line");
  const std::span<const Mapping> mappings = map.mappingLines()[line].mappings;
  return {mappings.begin(), mappings.end()};
}

inline OriginalPosition at(std::uint32_t line, std::uint32_t column, std::uint32_t source = 0,
                           std::optional<std::uint32_t> name = std::nullopt) {
  return OriginalPosition{line, column, source, name};
}

}  // namespace sourcemap::test
