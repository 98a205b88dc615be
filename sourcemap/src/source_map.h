#pragma once

#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "intern_table.h"
#include "map_error.h"
#include "mapping_line.h"

namespace sourcemap {

// The in-memory source map: source, content and name tables and the mappings
// of every generated line. Copying a map copies everything (a deep copy).
class SourceMap {
 public:
  const std::vector<std::string>& sources() const { return sources_.entries(); }
  const std::vector<std::string>& sourcesContent() const { return sourcesContent_; }
  const std::vector<std::string>& names() const { return names_.entries(); }
  MappingLines& mappingLines() { return mappingLines_; }
  const MappingLines& mappingLines() const { return mappingLines_; }

  // Index of the normalised form of `path`, added when not yet present.
  std::uint32_t internSource(std::string_view path);
  // Index of `name` (unchanged, case-sensitive), added when not yet present.
  std::uint32_t internName(std::string_view name);
  // The indices here of a list of sources or names, each interned as above.
  template <class Texts>
  std::vector<std::uint32_t> internSources(const Texts& sources) {
    return internAll(sources, [this](std::string_view source) { return internSource(source); });
  }
  template <class Texts>
  std::vector<std::uint32_t> internNames(const Texts& names) {
    return internAll(names, [this](std::string_view name) { return internName(name); });
  }
  // As above into `indices`, whose storage is reused.
  template <class Texts>
  void internSources(const Texts& sources, std::vector<std::uint32_t>& indices) {
    internInto(sources, indices, [this](std::string_view source) { return internSource(source); });
  }
  template <class Texts>
  void internNames(const Texts& names, std::vector<std::uint32_t>& indices) {
    internInto(names, indices, [this](std::string_view name) { return internName(name); });
  }
  // Room for this many more sources and names, as an input about to be interned brings.
  void reserveTables(std::size_t sources, std::size_t names) {
    sources_.reserve(sources_.size() + sources);
    names_.reserve(names_.size() + names);
  }
  // Room for the contents of this many sources in all.
  void reserveContents(std::size_t count) { sourcesContent_.reserve(count); }
  // Sets the content of source `index`, filling any gap before it with empty texts.
  MapResult<void> storeSourceContent(std::uint32_t index, std::string_view content);
  // As storeSourceContent, taking the text over instead of copying it.
  MapResult<void> adoptSourceContent(std::uint32_t index, std::string&& content);
  // Sets the content of source indices[i] to contents[i], for the contents
  // that have an index; each index must name a source, as interning gives.
  // Texts are copied, or taken over from a list given up.
  void storeSourceContents(std::span<const std::uint32_t> indices,
                           std::span<const std::string_view> contents);
  void storeSourceContents(std::span<const std::uint32_t> indices,
                           const std::vector<std::string>& contents);
  void storeSourceContents(std::span<const std::uint32_t> indices,
                           std::vector<std::string>&& contents);
  // Gives up the content texts, leaving the list empty; for a map
  // that is about to be dropped (the earlier map of a composition in a merge).
  std::vector<std::string> releaseSourcesContent() { return std::exchange(sourcesContent_, {}); }

  // Appends to line `line`, creating it and every missing line before it.
  void appendMapping(std::uint32_t line, const Mapping& mapping) {
    mappingLines_.append(line, mapping);
  }

  // No sources, names, contents or mappings; the storage of the tables and of
  // the mappings is kept, for a map loaded again and again (see loadVlqMappings).
  void clear() {
    sources_.clear();
    sourcesContent_.clear();
    names_.clear();
    MappingLines::Storage kept = mappingLines_.releaseStorage();
    mappingLines_ =
        MappingLines(std::move(kept.mappings), std::move(kept.ends), std::move(kept.unsorted));
  }

  // The heap memory the map holds, near enough for a host's memory accounting.
  std::size_t heapBytes() const;

  friend bool operator==(const SourceMap&, const SourceMap&) = default;

 private:
  template <class Texts, class Intern>
  static std::vector<std::uint32_t> internAll(const Texts& texts, Intern intern) {
    std::vector<std::uint32_t> indices;
    internInto(texts, indices, intern);
    return indices;
  }
  template <class Texts, class Intern>
  static void internInto(const Texts& texts, std::vector<std::uint32_t>& indices, Intern intern) {
    indices.clear();
    indices.reserve(std::size(texts));
    for (const auto& text : texts) indices.push_back(intern(text));
  }
  template <class Contents>
  void storeEach(std::span<const std::uint32_t> indices, Contents&& contents);

  InternTable sources_;
  std::vector<std::string> sourcesContent_;
  InternTable names_;
  MappingLines mappingLines_;
};

}  // namespace sourcemap
