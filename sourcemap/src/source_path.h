#pragma once

#include <string>
#include <string_view>

namespace sourcemap {

// The form in which a source path is stored in a map's source table: without
// a `file://` scheme, with '/' between its pieces and without empty and "."
// pieces; an absolute path loses its leading separators. A path with another
// scheme (a ':' that is no drive letter's) is kept as written.
std::string normalizeSourcePath(std::string_view path);

}  // namespace sourcemap
