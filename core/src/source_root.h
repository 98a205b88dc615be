#pragma once

#include <string>
#include <string_view>

namespace core {

// `source` resolved against a map's `sourceRoot` as the source-map standard
// does it: the root is put in front, with a '/' between where the root lacks
// one; then, as a URL is parsed, "." pieces go and a ".." takes out the piece
// before it (never the scheme or host of a URL root, and only a named piece
// of a path). Empty pieces go too, as the map's spelling of paths drops them.
// A source that is a URL itself, and every source when the root is empty, is
// left as it is: the standard would prepend the root even to a URL, which
// names nothing.
std::string resolveSourceRoot(std::string_view root, std::string_view source);

}  // namespace core
