#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "record.h"

// The roots of records: the sources of a record resolved against its
// `sourceRoot`, and a bound on what the roots of a merge copy in all.
namespace core {

// Resolves the sources of a record read with RootsApplied::Later, and those
// of its sections, against their roots.
void applySourceRoots(MapRecord& record);

// The refusal of a root that `rootSize` bytes over `sources` sources would
// take past `limit` bytes of copies in all.
std::string describeRootCopies(std::size_t rootSize, std::size_t sources, std::size_t limit);

// What the roots of one merge may copy into its sources, counted over all its
// texts and their sections in chain order: 16 bytes for each byte of the whole
// input, and 1 MiB whatever the input. Each map's root is copied into each of
// its sources, so a few bytes of root over many short sources would otherwise
// ask for many times the input, and a chain or the sections of an index map
// add up.
class RootBudget {
 public:
  explicit RootBudget(std::size_t inputBytes);

  // Counts the roots of a record read with RootsApplied::Later from `text`
  // (its own and those of its sections); a refusal placed at the root that
  // takes the count past the limit.
  std::expected<void, RecordError> spend(const MapRecord& record, std::string_view text);

 private:
  std::size_t limit_;
  std::size_t spent_ = 0;
};

}  // namespace core
