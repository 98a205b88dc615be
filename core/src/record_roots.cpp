#include "record_roots.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "json/fault.h"
#include "record_reader.h"
#include "source_root.h"

namespace core {

// The sources resolved against the root that was read, kept beside the
// record's other texts.
void applySourceRoots(MapRecord& record) {
  for (RecordSection& section : record.sections) applySourceRoots(section.map);
  if (!record.sourceRoot || record.sourceRoot->empty() || !record.sources) return;
  for (std::optional<std::string_view>& source : *record.sources) {
    if (!source) continue;
    source = record.unescaped.emplace_front(resolveSourceRoot(*record.sourceRoot, *source));
  }
}

std::string describeRootCopies(std::size_t rootSize, std::size_t sources, std::size_t limit) {
  return "a `sourceRoot` of " + std::to_string(rootSize) + " bytes for " + std::to_string(sources) +
         " sources: more than " + std::to_string(limit) + " bytes of roots in all";
}

namespace {
// Real maps copy far less: 100,000 sources under a root of 100 bytes, 10 MB
// of copies, come with more than a megabyte of names and mappings.
constexpr std::size_t kRootCopiesPerInputByte = 16;
constexpr std::size_t kMinRootCopies = std::size_t{1} << 20;
}  // namespace

RootBudget::RootBudget(std::size_t inputBytes)
    : limit_(std::max(kMinRootCopies, inputBytes > SIZE_MAX / kRootCopiesPerInputByte
                                          ? SIZE_MAX
                                          : inputBytes * kRootCopiesPerInputByte)) {}

std::expected<void, RecordError> RootBudget::spend(const MapRecord& record, std::string_view text) {
  const auto count = [&](const MapRecord& map) -> std::expected<void, RecordError> {
    if (!map.sourceRoot || map.sourceRoot->empty() || !map.sources) return {};
    // Each term is at most 2^28, as the reader checks: the sum cannot wrap.
    spent_ += map.sourceRoot->size() * map.sources->size();
    if (spent_ <= limit_) return {};
    return std::unexpected(placeFault(
        json::Fault{map.sourceRootAt,
                    describeRootCopies(map.sourceRoot->size(), map.sources->size(), limit_)},
        text));
  };
  if (auto counted = count(record); !counted) return counted;
  for (const RecordSection& section : record.sections) {
    if (auto counted = count(section.map); !counted) return counted;
  }
  return {};
}

}  // namespace core
