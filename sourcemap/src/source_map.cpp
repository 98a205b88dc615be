/*
 * Keeps a map's contents list lined up with its source table: entry i holds the text of source i,
 * and the list may be shorter than the table. Paths are normalised before they are interned, and
 * the indices this gives are what the storing functions take. The single-text calls check the
 * index and report an error, while the list calls rely on indices that came from interning. All of
 * them end in one helper that overwrites or grows the list.
 */
#include "source_map.h"

#include <algorithm>
#include <type_traits>

#include "parallel.h"
#include "source_path.h"
#include "thresholds.h"

namespace sourcemap {

std::uint32_t SourceMap::internSource(std::string_view path) {
  // Two spellings such as "./a.js" and "a.js" get the same index, so a list of sources can yield
  // duplicate indices.
  return sources_.intern(normalizeSourcePath(path));
}

std::uint32_t SourceMap::internName(std::string_view name) {
  return names_.intern(name);
}

namespace {
std::size_t textBytes(const std::vector<std::string>& texts) {
  // Counts capacity, not size, because reserved but unused slots occupy the heap too.
  std::size_t bytes = texts.capacity() * sizeof(std::string);
  for (const std::string& text : texts) {
    // Short texts live inside the string object itself.
    if (text.capacity() >= sizeof(std::string)) bytes += text.capacity() + 1;
  }
  return bytes;
}
}  // namespace

std::size_t SourceMap::heapBytes() const {
  return textBytes(sources()) + textBytes(names()) + textBytes(sourcesContent_) +
         sources_.indexBytes() + names_.indexBytes() + mappingLines_.heapBytes();
}

namespace {
// Sets contents[index], filling any gap before it with empty texts.
template <class Text>
void place(std::vector<std::string>& contents, std::uint32_t index, Text&& content) {
  if (index < contents.size()) {
    contents[index] = std::forward<Text>(content);
  } else {
    // With 2 entries and index 5, the resize adds empty texts 2 to 4 and the new text then lands
    // at 5.
    contents.resize(index);
    contents.emplace_back(std::forward<Text>(content));
  }
}
}  // namespace

template <class Contents>
void SourceMap::storeEach(std::span<const std::uint32_t> indices, Contents&& contents) {
  // Surplus contents are ignored, and sources without a content keep what they had. Where an index
  // occurs twice, the later text wins.
  const std::size_t count = std::min(contents.size(), indices.size());
  for (std::size_t i = 0; i < count; ++i) {
    auto& content = contents[i];
    // True only for a list passed with std::move; for an lvalue, Contents deduces to an lvalue
    // reference and the texts are copied.
    if constexpr (std::is_rvalue_reference_v<Contents&&>) {
      place(sourcesContent_, indices[i], std::move(content));
    } else if (content.size() >= pool::kCopyBytes) {
      // A large text is copied in parts on the pool, each thread faulting in
      // the pages it fills.
      place(sourcesContent_, indices[i], pool::copy(content));
    } else {
      place(sourcesContent_, indices[i], std::string_view(content));
    }
  }
}

void SourceMap::storeSourceContents(std::span<const std::uint32_t> indices,
                                    std::span<const std::string_view> contents) {
  storeEach(indices, contents);
}

void SourceMap::storeSourceContents(std::span<const std::uint32_t> indices,
                                    const std::vector<std::string>& contents) {
  storeEach(indices, contents);
}

void SourceMap::storeSourceContents(std::span<const std::uint32_t> indices,
                                    std::vector<std::string>&& contents) {
  storeEach(indices, std::move(contents));
}

MapResult<void> SourceMap::storeSourceContent(std::uint32_t index, std::string_view content) {
  if (index >= sources_.size()) return mapError(MapErrorKind::SourceIndexInvalid);
  place(sourcesContent_, index, content);
  return {};
}

MapResult<void> SourceMap::adoptSourceContent(std::uint32_t index, std::string&& content) {
  // On this error the text has not been moved from, so the caller still holds it.
  if (index >= sources_.size()) return mapError(MapErrorKind::SourceIndexInvalid);
  place(sourcesContent_, index, std::move(content));
  return {};
}

}  // namespace sourcemap
