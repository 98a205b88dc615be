#include "source_root.h"

#include <algorithm>
#include <vector>

namespace core {

namespace {

bool isSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// The length of "scheme:" at the start of `text`, or 0 when it has none.
std::size_t schemeLength(std::string_view text) {
  if (text.empty() || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) {
    return 0;
  }
  // One letter and a colon is a drive ("C:\\src"), not a scheme.
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == ':') return i >= 2 ? i + 1 : 0;
    if (!isSchemeChar(text[i])) return 0;
  }
  return 0;
}

// RFC 3986 5.2.4 on a path that starts with '/', which also drops empty
// pieces as the map's spelling of a path does; what follows a '?' or '#' is
// kept as it is.
std::string removeDotSegments(std::string_view path) {
  const std::size_t tail = path.find_first_of("?#");
  const std::string_view rest = tail == std::string_view::npos ? "" : path.substr(tail);
  path = path.substr(0, tail);
  std::vector<std::string_view> kept;
  bool endsInDirectory = false;
  std::size_t start = path.empty() || path[0] != '/' ? 0 : 1;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view piece = path.substr(start, end - start);
    const bool last = end == path.size();
    if (piece == "..") {
      if (!kept.empty()) kept.pop_back();
      endsInDirectory = last;
    } else if (piece == "." || piece.empty()) {
      endsInDirectory = last;
    } else {
      kept.push_back(piece);
      endsInDirectory = false;
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string_view piece : kept) out.append("/").append(piece);
  if (endsInDirectory) out.push_back('/');
  out.append(rest);
  return out;
}

std::string joinUrl(std::string_view root, std::size_t scheme, std::string_view source) {
  // "scheme://authority" or "scheme:", then the root's path.
  std::size_t pathStart = scheme;
  if (root.substr(scheme, 2) == "//") pathStart = std::min(root.find('/', scheme + 2), root.size());
  std::string path(root.substr(pathStart));
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(source);
  return std::string(root.substr(0, pathStart)) + removeDotSegments(path);
}

std::string joinPath(std::string_view root, std::string_view source) {
  std::string joined(root);
  if (joined.back() != '/' && joined.back() != '\\') joined.push_back('/');
  joined.append(source);
  // Pieces as the map will spell them (see normalizeSourcePath), with each
  // ".." that follows a named piece taking it out.
  std::vector<std::string_view> pieces;
  std::size_t named = 0;  // the pieces that are not ".."
  const std::string_view text = joined;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find_first_of("/\\", start), text.size());
    const std::string_view piece = text.substr(start, end - start);
    if (piece == ".." && named > 0) {
      pieces.pop_back();
      --named;
    } else if (!piece.empty() && piece != ".") {
      pieces.push_back(piece);
      if (piece != "..") ++named;
    }
    start = end + 1;
  }
  std::string out = root.front() == '/' || root.front() == '\\' ? "/" : "";
  for (std::size_t i = 0; i < pieces.size(); ++i) out.append(i > 0 ? "/" : "").append(pieces[i]);
  return out;
}

}  // namespace

std::string resolveSourceRoot(std::string_view root, std::string_view source) {
  if (root.empty() || schemeLength(source) > 0) return std::string(source);
  if (const std::size_t scheme = schemeLength(root); scheme > 0) {
    return joinUrl(root, scheme, source);
  }
  return joinPath(root, source);
}

}  // namespace core
