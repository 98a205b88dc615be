#include "mapping_line.h"

#include <algorithm>

namespace sourcemap {

void MappingLine::sortByColumn() {
  if (isSorted) return;
  std::stable_sort(mappings.begin(), mappings.end(), [](const Mapping& a, const Mapping& b) {
    return a.generatedColumn < b.generatedColumn;
  });
  isSorted = true;
}

}  // namespace sourcemap
