#include "merge.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <atomic>
#include <numeric>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "index_map.h"
#include "prune_sources.h"
#include "utils.h"
#include "vlq_map.h"

namespace core {

namespace {

using sourcemap::SourceMap;

// Runs body(begin, end) over [0, n), on the pool or on the calling thread.
template <class Body>
void forEachRange(std::size_t n, bool parallel, tbb::task_group_context& context, Body&& body) {
  if (!parallel) {
    body(0, n);
    return;
  }
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, n, 1),
      [&](const tbb::blocked_range<std::size_t>& range) { body(range.begin(), range.end()); },
      tbb::simple_partitioner(), context);
}

std::string describeRefusal(std::size_t index, const VlqParseError& error) {
  std::string text = "source map ";
  text.append(std::to_string(index)).append(": ").append(error.description);
  text.append(" at line ").append(std::to_string(error.line));
  text.append(" column ").append(std::to_string(error.column));
  return text;
}

ServiceError refusalError(std::size_t index, const VlqParseError& error) {
  ServiceError refused{ServiceErrorKind::Internal, describeRefusal(index, error), {}};
  refused.place.mapIndex = index;
  refused.place.line = error.line;
  refused.place.column = error.column;
  return refused;
}

// A map built from a record, plain or index map.
std::expected<SourceMap, ServiceError> buildRecord(const VlqMap& record, const VlqMapView& view,
                                                   std::size_t index) {
  if (!record.isIndexMap()) {
    auto built = buildMapFromVlq(view);
    if (!built) return std::unexpected(fromMapError(built.error(), index));
    return std::move(*built);
  }
  auto built = buildIndexMap(record);
  if (built) return std::move(*built);
  if (const auto* fault = std::get_if<sourcemap::MapError>(&built.error())) {
    return std::unexpected(fromMapError(*fault, index));
  }
  return std::unexpected(refusalError(index, std::get<VlqParseError>(built.error())));
}

std::unordered_set<std::string> ignoredSources(const std::vector<VlqMap>& records,
                                               const std::vector<VlqMapView>& views) {
  std::unordered_set<std::string> ignored;
  const auto add = [&](const VlqMap& record, const VlqMapView& view) {
    if (!record.ignoreList) return;
    // Each source once, however often the list names it.
    std::vector<char> named(view.sources.size(), 0);
    for (const std::uint32_t index : *record.ignoreList) {
      if (std::exchange(named[index], 1) != 0) continue;
      ignored.insert(sourcemap::normalizeSourcePath(view.sources[index], {}));
    }
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    add(records[i], views[i]);
    for (const VlqSection& section : records[i].sections) {
      add(section.map, makeVlqMapView(section.map));
    }
  }
  return ignored;
}

// Frees a list's storage now rather than at the end of the call.
template <class T>
void release(std::vector<T>& list) {
  std::vector<T>().swap(list);
}

}  // namespace

ServiceResult<SourceMap> mergeVlqMaps(std::vector<std::string> texts) {
  return mergeVlqMaps(std::move(texts), kParallelMergeBytes);
}

ServiceResult<SourceMap> mergeVlqMaps(std::vector<MapText> texts) {
  return mergeVlqMaps(std::move(texts), kParallelMergeBytes);
}

namespace {
std::vector<MapText> ownedTexts(std::vector<std::string>& texts) {
  std::vector<MapText> owned;
  owned.reserve(texts.size());
  for (std::string& text : texts) owned.push_back(MapText{std::move(text), std::nullopt});
  return owned;
}
}  // namespace

ServiceResult<SourceMap> mergeVlqMaps(std::vector<std::string> texts, std::size_t parallelBytes) {
  return mergeVlqMaps(ownedTexts(texts), parallelBytes);
}

ServiceResult<SourceMap> mergeVlqMaps(std::vector<MapText> texts, std::size_t parallelBytes) {
  auto merged = mergeVlqMaps(std::move(texts), MergeOptions{}, parallelBytes);
  if (!merged) return std::unexpected(std::move(merged.error()));
  return std::move(merged->map);
}

ServiceResult<MergedMap> mergeVlqMaps(std::vector<std::string> texts, const MergeOptions& options,
                                      std::size_t parallelBytes) {
  return mergeVlqMaps(ownedTexts(texts), options, parallelBytes);
}

ServiceResult<MergedMap> mergeVlqMaps(std::vector<MapText> texts, const MergeOptions& options,
                                      std::size_t parallelBytes) {
  const std::size_t count = texts.size();
  const std::size_t totalBytes = std::accumulate(
      texts.begin(), texts.end(), std::size_t{0},
      [](std::size_t sum, const MapText& text) { return sum + text.view().size(); });
  const bool parallel = count > 1 && totalBytes >= parallelBytes;

  // Parse step: each record lands at the index of its text. The roots are
  // applied only once what they copy, over all texts, is known to be bounded.
  std::vector<VlqMap> records(count);
  std::vector<std::optional<VlqParseError>> refusals(count);
  constexpr RootsApplied kLater = RootsApplied::Later;
  {
    tbb::task_group_context context;
    forEachRange(count, parallel, context, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        auto parsed = texts[i].borrowed ? parseVlqMap(*texts[i].borrowed, options, kLater)
                                        : parseVlqMap(std::move(texts[i].owned), options, kLater);
        if (parsed) {
          records[i] = std::move(*parsed);
        } else {
          refusals[i] = std::move(parsed.error());
        }
      }
    });
  }
  // The first refusal in chain order, a root that takes the count over the
  // bound as any other.
  RootBudget roots(totalBytes);
  for (std::size_t i = 0; i < count; ++i) {
    if (refusals[i]) return std::unexpected(refusalError(i, *refusals[i]));
    if (!options.sourceRoot) continue;
    const std::string_view text = records[i].text ? *records[i].text : texts[i].view();
    if (auto spent = roots.spend(records[i], text); !spent) {
      return std::unexpected(refusalError(i, spent.error()));
    }
  }
  release(texts);
  if (options.sourceRoot) {
    tbb::task_group_context context;
    forEachRange(count, parallel, context, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) applySourceRoots(records[i]);
    });
  }

  MapExtras extras;
  if (options.file && count > 0 && records[0].file) extras.file = std::string(*records[0].file);

  std::vector<VlqMapView> views;
  views.reserve(count);
  for (const VlqMap& record : records) views.push_back(makeVlqMapView(record));
  if (views.empty()) return internalError("no source maps to merge");
  // The sources some input ignores, as the result's table will spell them.
  const std::unordered_set<std::string> ignored =
      options.ignoreList ? ignoredSources(records, views) : std::unordered_set<std::string>{};

  // Build step: the first failure raises the stop flag, and the maps not yet
  // begun are skipped. The error reported is the first in chain order, as a
  // build one map after the other would find it: maps skipped before the
  // first failure found are built afterwards, on this thread.
  std::vector<SourceMap> maps(count);
  std::vector<std::optional<ServiceError>> faults(count);
  std::vector<char> done(count, 0);
  std::atomic<bool> stop{false};
  const auto build = [&](std::size_t i) {
    auto built = buildRecord(records[i], views[i], i);
    // The record is not needed once its map exists; dropping it here keeps
    // the input texts and the maps from being held all at once.
    views[i] = VlqMapView{};
    records[i] = VlqMap{};
    done[i] = 1;
    if (!built) {
      faults[i] = built.error();
      return false;
    }
    maps[i] = std::move(*built);
    return true;
  };
  {
    tbb::task_group_context context;
    forEachRange(count, parallel, context, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end && !stop.load(std::memory_order_relaxed); ++i) {
        if (!build(i)) {
          stop.store(true, std::memory_order_relaxed);
          context.cancel_group_execution();
        }
      }
    });
  }
  for (std::size_t i = 0; i < count && stop.load(std::memory_order_relaxed); ++i) {
    if (!done[i]) build(i);
    if (faults[i]) return std::unexpected(std::move(*faults[i]));
  }
  release(records);
  release(views);

  // Each earlier map resolves its original positions through the fold of the
  // maps after it.
  SourceMap merged = sourcemap::composeChain(std::move(maps));
  if (options.pruneSources) merged = pruneSources(std::move(merged));
  if (!ignored.empty()) {
    const std::vector<std::string>& sources = merged.sources();
    for (std::size_t i = 0; i < sources.size(); ++i) {
      if (ignored.contains(sources[i])) extras.ignoreList.push_back(static_cast<std::uint32_t>(i));
    }
  }
  MergedMap result{std::move(merged), std::move(extras)};
  return result;
}

}  // namespace core
