#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "merge_options.h"
#include "service_error.h"
#include "source_map.h"
#include "thresholds.h"

namespace core {

// One input text of a merge: owned by the merge, which frees it as soon as it
// is read, or borrowed from the caller, who keeps it alive and unchanged until
// the merge returns (the merged map holds copies of what it needs).
struct MapText {
  std::string owned;
  std::optional<std::string_view> borrowed;

  static MapText borrow(std::string_view text) { return MapText{{}, text}; }
  std::string_view view() const { return borrowed ? *borrowed : std::string_view(owned); }
};

// Merges a chain of source-map JSON texts: the original positions of text i
// are generated positions of text i + 1. The result leads from the generated
// file of the first text to the sources of the last one, with what `options`
// asks for and what is written besides the map. The pool is used from
// `parallelBytes` input bytes on (tests and measurements choose either path).
ServiceResult<MergedMap> mergeVlqMaps(std::vector<MapText> texts, const MergeOptions& options,
                                      std::size_t parallelBytes = pool::kMergeBytes);

}  // namespace core
