#pragma once

#include <cstdint>
#include <span>

#include "mapping_line.h"

// Which mapping of a map a position finds: the lookup that composition runs
// for every original position of the map composed onto another.
namespace sourcemap {

// The mapping of a sorted, non-empty line that covers `column`: the one at
// that column, else the last one before it, else (before every mapping) the
// first one. `reportedColumn` is the column the lookup reports for it.
inline const Mapping& coveringMapping(std::span<const Mapping> mappings, std::uint32_t column,
                                      std::uint32_t& reportedColumn) {
  std::size_t lo = 0, hi = mappings.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::uint32_t at = mappings[mid].generatedColumn;
    if (at < column) {
      lo = mid + 1;
    } else if (at > column) {
      hi = mid;
    } else {
      reportedColumn = at;
      return mappings[mid];
    }
  }
  // lo mappings lie before the column.
  if (lo == 0) {
    reportedColumn = 0;
    return mappings[0];
  }
  reportedColumn = mappings[lo - 1].generatedColumn;
  return mappings[lo - 1];
}

// The mapping of sorted `lines` (MappingLines, or a view with the same
// size() and mappingsOf()) that covers an original position, if any.
template <class Lines>
inline const Mapping* lookUp(const Lines& lines, std::uint32_t line, std::uint32_t column) {
  if (line >= lines.size()) return nullptr;
  const std::span<const Mapping> found = lines.mappingsOf(line);
  if (found.empty()) return nullptr;
  std::uint32_t reportedColumn = 0;
  return &coveringMapping(found, column, reportedColumn);
}

}  // namespace sourcemap
