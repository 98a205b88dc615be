#pragma once

#include <string_view>
#include <vector>

#include "map_error.h"
#include "record.h"
#include "source_map.h"

namespace core {

// What a map is built from: borrowed texts with the defaults filled in. The
// record's offsets are read and checked but not carried over: a merged map is
// never shifted.
struct RecordView {
  std::string_view mappings;
  std::vector<std::string_view> sources;
  std::vector<std::string_view> sourcesContent;
  std::vector<std::string_view> names;
};

// The view of `record`, which must outlive it.
RecordView recordView(const MapRecord& record);
// As above into `view`, whose lists' storage is reused.
void fillRecordView(const MapRecord& record, RecordView& view);

// A fresh map loaded from the view.
sourcemap::MapResult<sourcemap::SourceMap> recordToMap(const RecordView& view);
// As above into `map`, which is emptied first (its storage is reused), with
// room in its tables for `moreSources` and `moreNames` beyond the view's own.
sourcemap::MapResult<void> recordToMap(const RecordView& view, sourcemap::SourceMap& map,
                                       std::size_t moreSources = 0, std::size_t moreNames = 0);

}  // namespace core
