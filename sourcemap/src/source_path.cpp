/*
 * Turns a source path into the one spelling used as its table key. A file scheme is stripped
 * first, then the start of the remainder decides whether the path is split and rejoined with '/'
 * or returned as written. Pieces are views into the caller's path until the join copies them. A
 * ".." piece is kept like any other, so "a/../b" stays as it is.
 */
#include "source_path.h"

#include <span>
#include <vector>

namespace sourcemap {

namespace {

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}
bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char toLowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithFileScheme(std::string_view path) {
  constexpr std::string_view scheme = "file://";
  if (path.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (toLowerAscii(path[i]) != scheme[i]) return false;
  }
  return true;
}

// True when split-and-join would give `path` back unchanged, which is the case
// for nearly every real source path; it saves building the component list.
bool isCanonical(std::string_view path) {
  if (path.empty()) return true;
  // A plain loop: find_first_of calls memchr on its set for every byte.
  std::size_t start = 0;
  // Runs one step past the last character so that the final piece is checked too: "a/" ends in an
  // empty piece and is not canonical.
  for (std::size_t end = 0;; ++end) {
    if (end != path.size() && !isSeparator(path[end])) continue;
    const std::string_view piece = path.substr(start, end - start);
    if (piece.empty() || piece == ".") return false;
    if (end == path.size()) return true;
    if (path[end] == '\\') return false;
    start = end + 1;
  }
}

// Pieces between '/' and '\' separators, without empty and "." pieces.
std::vector<std::string_view> splitPathComponents(std::string_view path) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || isSeparator(path[i])) {
      const std::string_view piece = path.substr(start, i - start);
      if (!piece.empty() && piece != ".") components.push_back(piece);
      start = i + 1;
    }
  }
  return components;
}

std::string joinPathComponents(std::span<const std::string_view> components) {
  std::string joined;
  std::size_t size = 0;
  // Allows one separator per piece, one more than needed, so the appends below never reallocate.
  for (const std::string_view piece : components) size += piece.size() + 1;
  joined.reserve(size);
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) joined.push_back('/');
    joined.append(components[i]);
  }
  return joined;
}

std::string respelt(std::string_view path) {
  const std::vector<std::string_view> components = splitPathComponents(path);
  return joinPathComponents(components);
}

}  // namespace

std::string normalizeSourcePath(std::string_view path) {
  if (startsWithFileScheme(path)) path.remove_prefix(7);
  if (path.empty()) return {};
  // Tested before the colon rule, so a rooted path is respelt even if it contains a ':'.
  if (isSeparator(path[0])) return respelt(path);
  // Must precede the colon rule, which would keep the backslashes: "C:\src\a.ts" becomes
  // "C:/src/a.ts". A bare "C:\" has only 3 characters and is kept as written.
  if (path.size() >= 4 && path[1] == ':' && isSeparator(path[2]) && isAsciiLetter(path[0])) {
    return respelt(path);
  }
  // Splitting would collapse the "//" after a scheme.
  if (path.find(':') != std::string_view::npos) return std::string(path);
  if (isCanonical(path)) return std::string(path);
  return respelt(path);
}

}  // namespace sourcemap
