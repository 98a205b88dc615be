#include "source_map.h"

#include "utils.h"

namespace sourcemap {

std::uint32_t SourceMap::internSource(std::string_view path) {
  return sources_.intern(normalizeSourcePath(path, projectRoot_));
}

std::uint32_t SourceMap::internName(std::string_view name) {
  return names_.intern(name);
}

namespace {
std::size_t textBytes(const std::vector<std::string>& texts) {
  std::size_t bytes = texts.capacity() * sizeof(std::string);
  for (const std::string& text : texts) {
    // Short texts live inside the string object itself.
    if (text.capacity() >= sizeof(std::string)) bytes += text.capacity() + 1;
  }
  return bytes;
}
}  // namespace

std::size_t SourceMap::heapBytes() const {
  return projectRoot_.capacity() + textBytes(sources()) + textBytes(names()) +
         textBytes(sourcesContent_) + sources_.indexBytes() + names_.indexBytes() +
         mappingLines_.heapBytes();
}

namespace {
template <class Text>
MapResult<void> store(std::vector<std::string>& contents, std::size_t sourceCount,
                      std::uint32_t index, Text&& content) {
  if (index >= sourceCount) return mapError(MapErrorKind::SourceIndexInvalid);
  if (index < contents.size()) {
    contents[index] = std::forward<Text>(content);
  } else {
    contents.resize(index);
    contents.emplace_back(std::forward<Text>(content));
  }
  return {};
}
}  // namespace

MapResult<void> SourceMap::storeSourceContent(std::uint32_t index, std::string_view content) {
  return store(sourcesContent_, sources_.size(), index, content);
}

MapResult<void> SourceMap::adoptSourceContent(std::uint32_t index, std::string&& content) {
  return store(sourcesContent_, sources_.size(), index, std::move(content));
}

}  // namespace sourcemap
