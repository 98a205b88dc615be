#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "merge.h"
#include "merge_options.h"
#include "service_error.h"
#include "source_map.h"
#include "thresholds.h"

// The merge as the tests, fuzz targets and benchmarks call it: on texts they
// hand over, and for the map alone where no option is asked for.
namespace core {

inline ServiceResult<MergedMap> mergeVlqMaps(std::vector<std::string> texts,
                                             const MergeOptions& options,
                                             std::size_t parallelBytes = pool::kMergeBytes) {
  std::vector<MapText> owned;
  owned.reserve(texts.size());
  for (std::string& text : texts) owned.push_back(MapText{std::move(text), std::nullopt});
  return mergeVlqMaps(std::move(owned), options, parallelBytes);
}

inline ServiceResult<sourcemap::SourceMap> mergeVlqMaps(
    std::vector<std::string> texts, std::size_t parallelBytes = pool::kMergeBytes) {
  auto merged = mergeVlqMaps(std::move(texts), MergeOptions{}, parallelBytes);
  if (!merged) return std::unexpected(std::move(merged.error()));
  return std::move(merged->map);
}

}  // namespace core
