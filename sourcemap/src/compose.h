#pragma once

#include <vector>

#include "source_map.h"

namespace sourcemap {

// Rewrites the original positions of `receiver` through `earlier`, whose generated
// file is the receiver's original file. `earlier` is only read, apart from sorting.
void composeWith(SourceMap& receiver, SourceMap& earlier);
// As above for an earlier map that is dropped afterwards: its contents are moved
// into the receiver instead of copied. Its other tables stay as they were.
void composeWith(SourceMap& receiver, SourceMap&& earlier);
// Folds a chain (at least one map; maps[i]'s original file is the generated
// file of maps[i + 1]) into one map, exactly as composing each map onto the
// result of composing the ones after it; in time linear in the chain's tables.
SourceMap composeChain(std::vector<SourceMap> maps);

}  // namespace sourcemap
