#pragma once

#include <string>
#include <vector>

#include "service_error.h"
#include "source_map.h"

namespace core {

// Merges a chain of source-map JSON texts: the original positions of text i are
// generated positions of text i + 1. The result leads from the generated file
// of the first text to the sources of the last one.
ServiceResult<sourcemap::SourceMap> mergeVlqMaps(std::vector<std::string> texts);

}  // namespace core
