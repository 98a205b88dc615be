#include "merge.h"

#include <numeric>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "compose.h"
#include "index_map.h"
#include "parallel.h"
#include "prune_sources.h"
#include "record.h"
#include "record_reader.h"
#include "record_roots.h"
#include "record_to_map.h"
#include "source_path.h"
#include "thread_scratch.h"

namespace core {

namespace {

using sourcemap::SourceMap;

std::string describeRefusal(std::size_t index, const RecordError& error) {
  std::string text = "source map ";
  text.append(std::to_string(index)).append(": ").append(error.description);
  text.append(" at line ").append(std::to_string(error.line));
  text.append(" column ").append(std::to_string(error.column));
  return text;
}

ServiceError refusalError(std::size_t index, const RecordError& error) {
  ServiceError refused{ServiceErrorKind::Internal, describeRefusal(index, error), {}};
  refused.place.mapIndex = index;
  refused.place.line = error.line;
  refused.place.column = error.column;
  return refused;
}

// A map built from a record, plain or index map, into `map`: a plain one
// reuses the storage `map` has, with room for `moreSources` and `moreNames`.
std::expected<void, ServiceError> buildRecord(const MapRecord& record, const RecordView& view,
                                              std::size_t index, SourceMap& map,
                                              std::size_t moreSources = 0,
                                              std::size_t moreNames = 0) {
  if (!record.isIndexMap()) {
    auto built = recordToMap(view, map, moreSources, moreNames);
    if (!built) return std::unexpected(fromMapError(built.error(), index));
    return {};
  }
  auto built = buildIndexMap(record);
  if (built) {
    map = std::move(*built);
    return {};
  }
  if (const auto* fault = std::get_if<sourcemap::MapError>(&built.error())) {
    return std::unexpected(fromMapError(*fault, index));
  }
  return std::unexpected(refusalError(index, std::get<RecordError>(built.error())));
}

std::unordered_set<std::string> ignoredSources(const std::vector<MapRecord>& records,
                                               const std::vector<RecordView>& views) {
  std::unordered_set<std::string> ignored;
  const auto add = [&](const MapRecord& record, const RecordView& view) {
    if (!record.ignoreList) return;
    // Each source once, however often the list names it.
    std::vector<char> named(view.sources.size(), 0);
    for (const std::uint32_t index : *record.ignoreList) {
      if (std::exchange(named[index], 1) != 0) continue;
      ignored.insert(sourcemap::normalizeSourcePath(view.sources[index]));
    }
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    add(records[i], views[i]);
    for (const RecordSection& section : records[i].sections) {
      add(section.map, recordView(section.map));
    }
  }
  return ignored;
}

// Frees a list's storage now rather than at the end of the call.
template <class T>
void release(std::vector<T>& list) {
  std::vector<T>().swap(list);
}

// The lists of one merge. A small chain merged on the calling thread takes
// those its thread keeps from merge to merge (their storage, that is: each
// merge starts them empty), so that it allocates little but what its result holds.
struct MergeLists {
  std::vector<MapRecord> records;
  std::vector<std::optional<RecordError>> refusals;
  std::vector<RecordView> views;
  std::vector<SourceMap> maps;
  std::vector<std::optional<ServiceError>> faults;
  std::vector<char> done;
};

// Up to this many maps a chain counts as small; a kept view holds lists of
// no more entries than this.
constexpr std::size_t kKeptMaps = 8;
constexpr std::size_t kKeptTable = 1024;
constexpr std::size_t kKeptMapBytes = std::size_t{1} << 20;

class MergeScratch {
 public:
  MergeScratch(std::size_t count, bool parallel) : lists_(!parallel && count <= kKeptMaps) {
    lists_->records.resize(count);
    lists_->refusals.resize(count);
    lists_->views.resize(count);
    lists_->maps.resize(count);
    lists_->faults.resize(count);
    lists_->done.assign(count, 0);
  }
  MergeScratch(const MergeScratch&) = delete;
  MergeScratch& operator=(const MergeScratch&) = delete;
  ~MergeScratch() {
    if (!lists_.isKept()) return;
    // Empty for the next merge, the views' lists kept unless they grew large,
    // and so are the records' lists.
    for (MapRecord& record : lists_->records) recycleRecordLists(record);
    lists_->records.clear();
    lists_->refusals.clear();
    for (RecordView& view : lists_->views) {
      view.mappings = {};
      for (auto* list : {&view.sources, &view.sourcesContent, &view.names}) {
        if (list->capacity() > kKeptTable) {
          release(*list);
        } else {
          list->clear();
        }
      }
    }
    // Maps left are emptied, their storage kept unless it grew large.
    for (SourceMap& map : lists_->maps) {
      if (map.heapBytes() > kKeptMapBytes) {
        map = SourceMap();
      } else {
        map.clear();
      }
    }
    lists_->faults.clear();
    lists_->done.clear();
  }

  // Whether the lists are the thread's: the records may then borrow the texts,
  // which the merge keeps until the maps are built.
  bool kept() const { return lists_.isKept(); }
  MergeLists& lists() { return *lists_; }

 private:
  pool::ThreadScratch<MergeLists, MergeLists> lists_;
};

}  // namespace

ServiceResult<MergedMap> mergeVlqMaps(std::vector<MapText> texts, const MergeOptions& options,
                                      std::size_t parallelBytes) {
  const std::size_t count = texts.size();
  const std::size_t totalBytes = std::accumulate(
      texts.begin(), texts.end(), std::size_t{0},
      [](std::size_t sum, const MapText& text) { return sum + text.view().size(); });
  const bool parallel = count > 1 && totalBytes >= parallelBytes;

  MergeScratch scratch(count, parallel);
  MergeLists& lists = scratch.lists();
  // A small chain's records borrow the texts, kept until its maps are built:
  // taking a text over costs a block of its own.
  const bool borrowTexts = scratch.kept();

  // Parse step: each record lands at the index of its text. The roots are
  // applied only once what they copy, over all texts, is known to be bounded.
  std::vector<MapRecord>& records = lists.records;
  std::vector<std::optional<RecordError>>& refusals = lists.refusals;
  constexpr RootsApplied kLater = RootsApplied::Later;
  const auto parse = [&](std::size_t i) {
    auto parsed = texts[i].borrowed || borrowTexts
                      ? readMapRecord(texts[i].view(), options, kLater)
                      : readMapRecord(std::move(texts[i].owned), options, kLater);
    if (parsed) {
      records[i] = std::move(*parsed);
    } else {
      refusals[i] = std::move(parsed.error());
    }
  };
  pool::forEach(count, parallel, parse);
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
  if (!borrowTexts) release(texts);
  if (options.sourceRoot) {
    pool::forEach(count, parallel, [&](std::size_t i) { applySourceRoots(records[i]); });
  }

  MapExtras extras;
  if (options.file && count > 0 && records[0].file) extras.file = std::string(*records[0].file);

  std::vector<RecordView>& views = lists.views;
  for (std::size_t i = 0; i < count; ++i) fillRecordView(records[i], views[i]);
  if (views.empty()) return internalError("no source maps to merge");
  // The sources some input ignores, as the result's table will spell them.
  const std::unordered_set<std::string> ignored =
      options.ignoreList ? ignoredSources(records, views) : std::unordered_set<std::string>{};

  // Build step: the first failure stops it, and the maps not yet begun are
  // skipped. The error reported is the first in chain order, as a build one
  // map after the other would find it: maps skipped before the first failure
  // found are built afterwards, on this thread.
  std::vector<SourceMap>& maps = lists.maps;
  std::vector<std::optional<ServiceError>>& faults = lists.faults;
  std::vector<char>& done = lists.done;
  // A small chain's first map, its result, gets room for the tables of the
  // others, which composing interns into it.
  std::size_t moreSources = 0, moreNames = 0;
  if (borrowTexts) {
    for (std::size_t i = 1; i < count; ++i) {
      moreSources += views[i].sources.size();
      moreNames += views[i].names.size();
    }
  }
  const auto build = [&](std::size_t i) {
    auto built = i == 0 ? buildRecord(records[i], views[i], i, maps[i], moreSources, moreNames)
                        : buildRecord(records[i], views[i], i, maps[i]);
    // The record is not needed once its map exists; dropping it here keeps
    // the input texts and the maps from being held all at once.
    if (!borrowTexts) {
      views[i] = RecordView{};
      records[i] = MapRecord{};
    }
    done[i] = 1;
    if (!built) {
      faults[i] = built.error();
      return false;
    }
    return true;
  };
  const bool allBuilt = pool::forEachUntilFailure(count, parallel, build);
  for (std::size_t i = 0; i < count && !allBuilt; ++i) {
    if (!done[i]) build(i);
    if (faults[i]) return std::unexpected(std::move(*faults[i]));
  }
  if (!borrowTexts) {
    release(records);
    release(views);
  }

  // Each earlier map resolves its original positions through the fold of the
  // maps after it.
  // Two maps compose as one step, as composeChain would; the earlier map
  // stays in the kept lists, its storage for the next small chain's.
  SourceMap merged;
  if (count == 2 && borrowTexts) {
    sourcemap::composeWith(maps[0], std::move(maps[1]));
    merged = std::move(maps[0]);
  } else {
    merged = sourcemap::composeChain(std::move(maps));
  }
  if (options.pruneSources) merged = sourcemap::pruneSources(std::move(merged));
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
