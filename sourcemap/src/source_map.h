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
  explicit SourceMap(std::string projectRoot = {}) : projectRoot_(std::move(projectRoot)) {}

  const std::string& projectRoot() const { return projectRoot_; }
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
  // Room for this many more sources and names, as an input about to be interned brings.
  void reserveTables(std::size_t sources, std::size_t names) {
    sources_.reserve(sources_.size() + sources);
    names_.reserve(names_.size() + names);
  }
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

  // The heap memory the map holds, near enough for a host's memory accounting.
  std::size_t heapBytes() const;

  friend bool operator==(const SourceMap&, const SourceMap&) = default;

 private:
  template <class Texts, class Intern>
  static std::vector<std::uint32_t> internAll(const Texts& texts, Intern intern) {
    std::vector<std::uint32_t> indices;
    indices.reserve(std::size(texts));
    for (const auto& text : texts) indices.push_back(intern(text));
    return indices;
  }
  template <class Contents>
  void storeEach(std::span<const std::uint32_t> indices, Contents&& contents);

  std::string projectRoot_;
  InternTable sources_;
  std::vector<std::string> sourcesContent_;
  InternTable names_;
  MappingLines mappingLines_;
};

// Fills `map`, which has no mappings yet (a map is loaded once), from the
// parts of one input source map. Generated positions are
// shifted by the two offsets. The first malformed value ends the load; what was
// added before it stays in the map.
MapResult<void> loadVlqMappings(SourceMap& map, std::string_view mappings,
                                std::span<const std::string_view> sources,
                                std::span<const std::string_view> sourcesContent,
                                std::span<const std::string_view> names, std::int64_t lineOffset,
                                std::int64_t columnOffset);

// The mappings text of `map`; sorts the lines that are out of order.
std::string encodeMappings(SourceMap& map);

// The mapping of `map` that covers generated position (line, column); sorts that line.
std::optional<PositionedMapping> nearestMapping(SourceMap& map, std::uint32_t line,
                                                std::uint32_t column);
// Rewrites the original positions of `receiver` through `earlier`, whose generated
// file is the receiver's original file. `earlier` is only read, apart from sorting.
void composeWith(SourceMap& receiver, SourceMap& earlier);
// As above for an earlier map that is dropped afterwards: its contents are moved
// into the receiver instead of copied. Its other tables stay as they were.
void composeWith(SourceMap& receiver, SourceMap&& earlier);
// Folds a chain (at least one map; maps[i]'s original file is the generated
// file of maps[i + 1]) into one map, exactly as composing each map onto the
// result of composing the ones after it; in time linear in the chain's tables.
SourceMap composeChain(std::vector<SourceMap> maps);

}  // namespace sourcemap
