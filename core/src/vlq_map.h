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

struct VlqSection;

// The record read from one source-map JSON text. It owns the text it was read
// from and every string that had to be unescaped; the fields are views into
// those, which stay valid when the record is moved. The contents are kept in
// written form, as the writer writes their texts (see json/unescape.h), and
// so are the maps built from a record: a content is copied from the input
// text once and written out as it is, never unescaped and escaped again.
struct VlqMap {
  std::string_view mappings;
  std::optional<std::vector<std::optional<std::string_view>>> sources;
  std::optional<std::vector<std::optional<std::string_view>>> sourcesContent;
  std::optional<std::vector<std::string_view>> names;
  std::optional<std::int64_t> lineOffset;
  std::optional<std::int64_t> columnOffset;

  // Read only when an option asks for them (MergeOptions), absent otherwise.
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
  std::vector<VlqSection> sections;
  bool indexMap = false;

  bool isIndexMap() const { return indexMap; }

  // Storage behind the views above.
  std::unique_ptr<const std::string> text;
  std::forward_list<std::string> unescaped;
};

// One section of an index map: its map, placed at (line, column) of the
// generated file. `line` and `column` of the place are where its `offset`
// value starts in the text, for a refusal found once the map is decoded.
struct VlqSection {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  VlqMap map;
  std::size_t placeLine = 0;
  std::size_t placeColumn = 0;
  const char* offsetAt = nullptr;  // while the text is read
};

// Why a text was refused: the reader's description and where the fault is,
// as a line (from 1) and a byte column within that line (from 1).
struct VlqParseError {
  std::string description;
  std::size_t line = 0;
  std::size_t column = 0;

  friend bool operator==(const VlqParseError&, const VlqParseError&) = default;
};

// What a map is built from: borrowed texts with the defaults filled in. The
// record's offsets are read and checked but not carried over: a merged map is
// never shifted.
struct VlqMapView {
  std::string_view mappings;
  std::vector<std::string_view> sources;
  std::vector<std::string_view> sourcesContent;
  std::vector<std::string_view> names;
};

// Whether a record's sources are resolved against its root as it is read, or
// left as written for applySourceRoots: a merge applies the roots of its texts
// only once it has counted what they all copy.
enum class RootsApplied : bool { OnRead, Later };

// Reads one source-map JSON text strictly; the text becomes the record's storage.
std::expected<VlqMap, VlqParseError> parseVlqMap(std::string text);
// As above for a text the caller keeps alive, unchanged, as long as the record.
std::expected<VlqMap, VlqParseError> parseVlqMap(std::string_view borrowed);
// As above, reading what `options` needs beyond the six keys.
std::expected<VlqMap, VlqParseError> parseVlqMap(std::string text, const MergeOptions& options,
                                                 RootsApplied roots = RootsApplied::OnRead);
std::expected<VlqMap, VlqParseError> parseVlqMap(std::string_view borrowed,
                                                 const MergeOptions& options,
                                                 RootsApplied roots = RootsApplied::OnRead);

// The refusal of a root that `rootSize` bytes over `sources` sources would
// take past `limit` bytes of copies in all.
std::string describeRootCopies(std::size_t rootSize, std::size_t sources, std::size_t limit);

// What the roots of one merge may copy into its sources, counted over all its
// texts and their sections in chain order: 16 bytes for each byte of the whole
// input, and 1 MiB whatever the input. Each map's root is copied into each of
// its sources, so a few bytes of root over many short sources would otherwise
// ask for many times the input, and a chain or the sections of an index map
// add up.
class RootBudget {
 public:
  explicit RootBudget(std::size_t inputBytes);

  // Counts the roots of a record read with RootsApplied::Later from `text`
  // (its own and those of its sections); a refusal placed at the root that
  // takes the count past the limit.
  std::expected<void, VlqParseError> spend(const VlqMap& record, std::string_view text);

 private:
  std::size_t limit_;
  std::size_t spent_ = 0;
};

// Resolves the sources of a record read with RootsApplied::Later, and those
// of its sections, against their roots.
void applySourceRoots(VlqMap& record);

VlqMapView makeVlqMapView(const VlqMap& record);

// The text of a content held in written form.
std::string contentText(std::string_view written);

// A fresh map (empty project root) loaded from the view.
sourcemap::MapResult<sourcemap::SourceMap> buildMapFromVlq(const VlqMapView& view);

}  // namespace core
