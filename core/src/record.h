#pragma once

#include <cstdint>
#include <expected>
#include <forward_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "merge_options.h"
#include "source_map.h"

namespace core {

struct RecordSection;

// The record read from one source-map JSON text. It owns the text it was read
// from and every string that had to be unescaped; the fields are views into
// those, which stay valid when the record is moved. The contents are kept in
// written form, as the writer writes their texts (see json/unescape.h), and
// so are the maps built from a record: a content is copied from the input
// text once and written out as it is, never unescaped and escaped again.
struct MapRecord {
  std::string_view mappings;
  std::optional<std::vector<std::optional<std::string_view>>> sources;
  std::optional<std::vector<std::optional<std::string_view>>> sourcesContent;
  std::optional<std::vector<std::string_view>> names;
  std::optional<std::int64_t> lineOffset;
  std::optional<std::int64_t> columnOffset;

  // Read only when an option asks for them (MergeOptions), absent otherwise.
  std::optional<std::string_view> file;
  std::optional<std::string_view> sourceRoot;
  // `ignoreList`, or `x_google_ignoreList` when that is absent: indices into
  // `sources`, each checked to name an entry.
  std::optional<std::vector<std::uint32_t>> ignoreList;
  // The sections of an index map, in order; such a record has no `mappings`,
  // `sources`, `sourcesContent` or `names` of its own. A `sections` of null
  // is no index map, an empty one an index map of nothing.
  std::vector<RecordSection> sections;
  bool indexMap = false;

  bool isIndexMap() const { return indexMap; }

  // Storage behind the views above.
  std::unique_ptr<const std::string> text;
  std::forward_list<std::string> unescaped;
};

// One section of an index map: its map, placed at (line, column) of the
// generated file. `line` and `column` of the place are where its `offset`
// value starts in the text, for a refusal found once the map is decoded.
struct RecordSection {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  MapRecord map;
  std::size_t placeLine = 0;
  std::size_t placeColumn = 0;
  const char* offsetAt = nullptr;  // while the text is read
};

// Why a text was refused: the reader's description and where the fault is,
// as a line (from 1) and a byte column within that line (from 1).
struct RecordError {
  std::string description;
  std::size_t line = 0;
  std::size_t column = 0;

  friend bool operator==(const RecordError&, const RecordError&) = default;
};

// What a map is built from: borrowed texts with the defaults filled in. The
// record's offsets are read and checked but not carried over: a merged map is
// never shifted.
struct RecordView {
  std::string_view mappings;
  std::vector<std::string_view> sources;
  std::vector<std::string_view> sourcesContent;
  std::vector<std::string_view> names;
};

// Reads one source-map JSON text strictly; the text becomes the record's storage.
std::expected<MapRecord, RecordError> readMapRecord(std::string text);
// As above for a text the caller keeps alive, unchanged, as long as the record.
std::expected<MapRecord, RecordError> readMapRecord(std::string_view borrowed);
// As above, reading what `options` needs beyond the six keys.
std::expected<MapRecord, RecordError> readMapRecord(std::string text, const MergeOptions& options);
std::expected<MapRecord, RecordError> readMapRecord(std::string_view borrowed,
                                                    const MergeOptions& options);

RecordView recordView(const MapRecord& record);

// The text of a content held in written form.
std::string contentText(std::string_view written);

// A fresh map (empty project root) loaded from the view.
sourcemap::MapResult<sourcemap::SourceMap> recordToMap(const RecordView& view);

}  // namespace core
