#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sourcemap {

// Pieces between '/' and '\' separators, without empty and "." pieces.
std::vector<std::string_view> splitPathComponents(std::string_view path);
std::string joinPathComponents(std::span<const std::string_view> components);
// An absolute path made relative to `root` ("" for an empty root: the path
// just loses its leading separators).
std::string relativeToRoot(std::string_view absolutePath, std::string_view root);
// The form in which a source path is stored in a map's source table.
std::string normalizeSourcePath(std::string_view path, std::string_view root);

}  // namespace sourcemap
