#pragma once

#include "source_map.h"

namespace sourcemap {

// The map with only the sources and names that some mapping uses, each
// numbered in order of first use by the mappings in generated order (lines
// sorted by column), as @jridgewell/remapping lists them; a kept source keeps
// its content. The lines are taken over, not copied.
SourceMap pruneSources(SourceMap map);

}  // namespace sourcemap
