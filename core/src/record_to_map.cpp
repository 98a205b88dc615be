#include <algorithm>
#include <utility>

#include "decode.h"
#include "json/reader.h"
#include "record.h"
#include "record_reader.h"
#include "source_root.h"

// The steps from a text to a map: the record read (record_reader.h), then a
// view of it with the defaults filled in, then the map. Lines are counted by
// '\n' only.

namespace core {

namespace {

using json::Fault;

RecordError place(const Fault& fault, std::string_view text) {
  const auto offset = static_cast<std::size_t>(fault.at - text.data());
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  const std::size_t lastBreak = before.rfind('\n');
  const std::size_t lineStart = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
  return RecordError{fault.description,
                     1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')),
                     before.size() - lineStart + 1};
}

std::vector<std::string_view> orEmpty(
    const std::optional<std::vector<std::optional<std::string_view>>>& list) {
  std::vector<std::string_view> texts;
  if (!list) return texts;
  texts.reserve(list->size());
  for (const auto& text : *list) texts.push_back(text.value_or(std::string_view{}));
  return texts;
}

}  // namespace

namespace {
// The sources resolved against the root that was read, kept beside the
// record's other texts (its size checked by the reader).
void applySourceRoot(MapRecord& record) {
  for (RecordSection& section : record.sections) applySourceRoot(section.map);
  if (!record.sourceRoot || record.sourceRoot->empty() || !record.sources) return;
  for (std::optional<std::string_view>& source : *record.sources) {
    if (!source) continue;
    source = record.unescaped.emplace_front(resolveSourceRoot(*record.sourceRoot, *source));
  }
}

// Where each section's offset starts, as a refusal places a fault.
void placeSections(MapRecord& record, std::string_view text) {
  const char* counted = text.data();
  const char* lineStart = text.data();
  std::size_t line = 1;
  for (RecordSection& section : record.sections) {
    for (; counted < section.offsetAt; ++counted) {
      if (*counted == '\n') {
        ++line;
        lineStart = counted + 1;
      }
    }
    section.placeLine = line;
    section.placeColumn = static_cast<std::size_t>(section.offsetAt - lineStart) + 1;
    section.offsetAt = nullptr;
  }
}

std::expected<MapRecord, RecordError> readInto(MapRecord record, std::string_view text,
                                               const MergeOptions& options) {
  RecordReader reader(text, record, options);
  if (auto read = reader.readRecord(); !read) return std::unexpected(place(read.error(), text));
  placeSections(record, text);
  applySourceRoot(record);
  return record;
}
}  // namespace

std::expected<MapRecord, RecordError> readMapRecord(std::string text) {
  return readMapRecord(std::move(text), MergeOptions{});
}

std::expected<MapRecord, RecordError> readMapRecord(std::string_view borrowed) {
  return readMapRecord(borrowed, MergeOptions{});
}

std::expected<MapRecord, RecordError> readMapRecord(std::string text, const MergeOptions& options) {
  MapRecord record;
  record.text = std::make_unique<const std::string>(std::move(text));
  const std::string_view stored = *record.text;
  return readInto(std::move(record), stored, options);
}

std::expected<MapRecord, RecordError> readMapRecord(std::string_view borrowed,
                                                    const MergeOptions& options) {
  return readInto(MapRecord{}, borrowed, options);
}

RecordView recordView(const MapRecord& record) {
  RecordView view;
  view.mappings = record.mappings;
  view.sources = orEmpty(record.sources);
  view.sourcesContent = orEmpty(record.sourcesContent);
  if (record.names) view.names = *record.names;
  return view;
}

std::string contentText(std::string_view written) {
  // A written form is a checked string body, and holds no bare quote.
  const std::string quoted = '"' + std::string(written) + '"';
  std::forward_list<std::string> decoded;
  json::Reader reader(quoted, decoded);
  const auto text = reader.readString();
  return text ? std::string(*text) : std::string();
}

sourcemap::MapResult<sourcemap::SourceMap> recordToMap(const RecordView& view) {
  sourcemap::SourceMap map;
  auto loaded =
      sourcemap::loadVlqMappings(map, view.mappings, view.sources, view.sourcesContent, view.names);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return map;
}

}  // namespace core
