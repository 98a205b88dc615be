#include "record_to_map.h"

#include <utility>

#include "decode.h"

namespace core {

namespace {

std::vector<std::string_view> orEmpty(
    const std::optional<std::vector<std::optional<std::string_view>>>& list) {
  std::vector<std::string_view> texts;
  if (!list) return texts;
  texts.reserve(list->size());
  for (const auto& text : *list) texts.push_back(text.value_or(std::string_view{}));
  return texts;
}

}  // namespace

RecordView recordView(const MapRecord& record) {
  RecordView view;
  view.mappings = record.mappings;
  view.sources = orEmpty(record.sources);
  view.sourcesContent = orEmpty(record.sourcesContent);
  if (record.names) view.names = *record.names;
  return view;
}

sourcemap::MapResult<sourcemap::SourceMap> recordToMap(const RecordView& view) {
  sourcemap::SourceMap map;
  auto loaded =
      sourcemap::loadVlqMappings(map, view.mappings, view.sources, view.sourcesContent, view.names);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return map;
}

}  // namespace core
