// Map texts cut from one input, read as the remapping entry reads them and
// composed as a tree: map 0 is the root, and source i of map k leads to map
// k + 1 + i where there is one, else to an original. A composition that
// succeeds is written, and the text must be what its tables say.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_inputs.h"
#include "remap.h"
#include "remap_record.h"
#include "wtf8.h"

using fuzz::check;
using fuzz::cut;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<core::remap::RemapRecord> records;
  for (std::string& text : cut(input)) {
    // The entry reads JavaScript strings, which are always WTF-8.
    const std::u16string units = core::wtf8::toUtf16(text);
    if (core::wtf8::fromUtf16(units.data(), units.size()) != text) return 0;
    auto record = core::remap::readRemapRecord(std::move(text));
    if (!record) return 0;
    records.push_back(std::move(*record));
  }
  core::remap::Tree tree;
  std::deque<std::string> decoded;
  for (std::size_t k = 0; k < records.size(); ++k) {
    const core::remap::RemapRecord& record = records[k];
    core::remap::TreeMap map;
    if (record.mappings.kind == core::remap::ValueKind::String) {
      map.mappingsText = record.mappings.string;
    } else if (record.mappings.kind == core::remap::ValueKind::Array && !record.segmentsFault) {
      map.segments = record.segments;
    } else {
      return 0;
    }
    for (const auto& name : record.names.items) map.names.push_back(name.value_or(""));
    const auto sources = record.sources.items.size();
    for (std::size_t i = 0; i < sources && i < 64; ++i) {
      const std::size_t child = k + 1 + i;
      if (child < records.size() && child > k) {
        map.children.push_back(static_cast<sourcemap::TreeChild>(child));
      } else {
        const auto original = static_cast<std::uint32_t>(tree.originals.size());
        std::optional<std::string_view> content;
        if (i < record.sourcesContent.items.size()) {
          content = record.sourcesContent.items[i];
          if (content && record.sourcesContent.escaped[i]) {
            content = decoded.emplace_back(core::remap::decodeWritten(*content));
          }
        }
        tree.originals.push_back({record.sources.items[i].value_or(""), content, i % 3 == 1});
        map.children.push_back(sourcemap::originalChild(original));
      }
    }
    tree.maps.push_back(std::move(map));
  }
  // A child must not be claimed twice: keep the first claim, send others to originals.
  std::vector<char> claimed(tree.maps.size(), 0);
  for (auto& map : tree.maps) {
    for (auto& child : map.children) {
      if (child < 0) continue;
      if (claimed[static_cast<std::size_t>(child)]) {
        child = sourcemap::originalChild(0);
        if (tree.originals.empty()) tree.originals.push_back({"x", std::nullopt, false});
        continue;
      }
      claimed[static_cast<std::size_t>(child)] = 1;
    }
  }
  // A small tree whose root is read once from its text gives the text the
  // general way writes, or is left to it; where that way finds a fault, so
  // does it.
  sourcemap::TreeText text;
  std::optional<std::string> textJson;
  if (core::remap::composeRemapTreeText(tree, text)) {
    std::string json;
    core::remap::writeResultJson(text, {std::nullopt, false, false}, json);
    textJson = std::move(json);
  }
  auto composed = core::remap::composeRemapTree(tree);
  if (!composed) {
    check(composed.error().map < tree.maps.size());
    check(!textJson);
    return 0;
  }
  sourcemap::TreeResult& result = *composed;
  if (textJson) {
    check(core::remap::writeResultJson(result, {std::nullopt, false, false}) == *textJson);
  }
  check(result.sourcesContent.size() == result.sources.size());
  for (const std::uint32_t ignored : result.ignoreList) check(ignored < result.sources.size());
  for (const sourcemap::Mapping& m : result.lines.all()) {
    if (m.hasOriginal())
      check(m.source < result.sources.size() && !result.sources[m.source].empty());
    if (m.hasName()) check(m.name < result.names.size() && !result.names[m.name].empty());
  }
  for (const bool decoded : {false, true}) {
    const std::string json = core::remap::writeResultJson(result, {std::nullopt, false, decoded});
    // What was written reads back: the same tables, as JSON.parse would give them.
    auto back = core::remap::readRemapRecord(json);
    check(back.has_value());
    check(back->sources.items.size() == result.sources.size());
    check(back->names.items.size() == result.names.size());
    for (std::size_t i = 0; i < result.names.size(); ++i)
      check(back->names.items[i] == result.names[i]);
  }
  return 0;
}
