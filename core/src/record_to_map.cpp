/*
 * Turns a record that has been read into a SourceMap in two steps: fillRecordView lays its
 * optional lists out as plain ones, then recordToMap loads them with the mappings text. Both steps
 * can refill an object from an earlier call, so each clears or overwrites what was there before.
 */
#include "record_to_map.h"

#include <utility>

#include "decode.h"

namespace core {

namespace {

// A null entry becomes an empty text instead of being dropped, so the indices in the mappings
// still fit: ["a", null, "b"] keeps "b" at 2.
void fillOrEmpty(const std::optional<std::vector<std::optional<std::string_view>>>& list,
                 std::vector<std::string_view>& texts) {
  texts.clear();
  if (!list) return;
  texts.reserve(list->size());
  for (const auto& text : *list) texts.push_back(text.value_or(std::string_view{}));
}

}  // namespace

RecordView recordView(const MapRecord& record) {
  RecordView view;
  fillRecordView(record, view);
  return view;
}

void fillRecordView(const MapRecord& record, RecordView& view) {
  view.mappings = record.mappings;
  fillOrEmpty(record.sources, view.sources);
  fillOrEmpty(record.sourcesContent, view.sourcesContent);
  if (record.names) {
    view.names.assign(record.names->begin(), record.names->end());
  } else {
    view.names.clear();
  }
}

sourcemap::MapResult<sourcemap::SourceMap> recordToMap(const RecordView& view) {
  sourcemap::SourceMap map;
  auto loaded = recordToMap(view, map);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return map;
}

sourcemap::MapResult<void> recordToMap(const RecordView& view, sourcemap::SourceMap& map,
                                       std::size_t moreSources, std::size_t moreNames) {
  map.clear();
  // Room is asked for after the clear and before the load: 3 sources with 2 more to come reserve
  // 5.
  if (moreSources > 0 || moreNames > 0) {
    map.reserveTables(view.sources.size() + moreSources, view.names.size() + moreNames);
    // The others' contents come after these, as composing them stores them.
    if (!view.sourcesContent.empty()) map.reserveContents(view.sources.size() + moreSources);
  }
  return sourcemap::loadVlqMappings(map, view.mappings, view.sources, view.sourcesContent,
                                    view.names);
}

}  // namespace core
