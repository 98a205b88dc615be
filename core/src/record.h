#pragma once

#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

  // Read only when an option of the merge asks for them, absent otherwise.
  std::optional<std::string_view> file;
  std::optional<std::string_view> sourceRoot;
  // The closing quote of the `sourceRoot` key, for a refusal placed there.
  const char* sourceRootAt = nullptr;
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

}  // namespace core
