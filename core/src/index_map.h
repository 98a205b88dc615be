#pragma once

#include <expected>
#include <variant>

#include "record.h"
#include "source_map.h"

namespace core {

// Why an index map could not be flattened: a fault in a section's mappings,
// or sections out of order or overlapping, refused at the section's place.
using IndexMapFault = std::variant<sourcemap::MapError, RecordError>;

// The map of an index map's sections in one, as the standard flattens them:
// each section's mappings moved down by its offset's line, and those of its
// first line right by its column. A section must start at or after every
// mapping of the sections before it.
std::expected<sourcemap::SourceMap, IndexMapFault> buildIndexMap(const MapRecord& record);

}  // namespace core
