#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <forward_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compose_tree.h"
#include "remap_decode.h"
#include "remap_record.h"

// The merge of the remapping entry: a tree of maps that JavaScript has
// walked with its loader, composed under remapping's rules, and the result
// written as remapping writes it.
namespace core::remap {

// One map of the tree: its mappings (a text, or segments given as arrays and
// flattened), its names and, for each of its sources, the child it leads to.
// Every text is borrowed from storage that outlives the result.
struct TreeMap {
  std::optional<std::string_view> mappingsText;
  std::span<const std::int32_t> segments;
  std::vector<std::string_view> names;
  std::vector<sourcemap::TreeChild> children;
  // The mappings decoded beforehand for as many sources and names as the map
  // has, when they were (the compose takes them over); else null.
  sourcemap::remap::DecodeResult<sourcemap::MappingLines>* decoded = nullptr;
};

struct Tree {
  std::vector<TreeMap> maps;  // the root first
  std::vector<sourcemap::TreeOriginal> originals;
};

// The mappings and names of a map read from its text (the record keeps the
// texts they borrow).
void mapFromRecord(const RemapRecord& record, TreeMap& map);

// An original's content from item `index` of a record's sourcesContent (none
// where there is no such item), as it stands in the text; whether it must be
// decoded before it is used. Touches only `original`: many can be looked at
// side by side.
bool contentAsWritten(const RemapRecord& record, std::size_t index,
                      sourcemap::TreeOriginal& original);

// As above, a text that must be decoded decoded and kept in `kept`.
void contentFromRecord(const RemapRecord& record, std::size_t index,
                       sourcemap::TreeOriginal& original, std::forward_list<std::string>& kept);

// The originals of a record whose map is the last of an array read without a
// loader's help: each source with the sourceRoot before it (into `resolved`,
// which the originals borrow), its content and whether it is ignored. False
// where a source needs the full rules of resolving (see resolvesToItself).
bool originalsFromRecord(const RemapRecord& record, std::vector<sourcemap::TreeOriginal>& originals,
                         std::vector<std::string>& resolved, std::forward_list<std::string>& kept);

// The map at fault (its index in Tree::maps) and the fault in its mappings.
struct TreeFault {
  std::size_t map = 0;
  sourcemap::remap::DecodeFault fault;
};

// Decodes every map not decoded beforehand (on the pool when there are many
// or large ones) and composes the tree.
std::expected<sourcemap::TreeResult, TreeFault> composeRemapTree(const Tree& tree);

// composeRemapTree for a small tree whose root has its mappings as a text, the
// result's mappings written as their text (see sourcemap::composeTreeText)
// into `out`, whose room is reused. False where that way does not serve: a
// large tree, a root without a text, a fault in any map's mappings or a root
// line out of order; composeRemapTree then gives the result or the fault.
bool composeRemapTreeText(const Tree& tree, sourcemap::TreeText& out);

// The mappings text of a result.
std::string encodeResultMappings(sourcemap::TreeResult& result);

// The result's mappings as arrays, flattened as decodeSegments reads them.
std::vector<std::int32_t> flattenResultMappings(const sourcemap::TreeResult& result);

struct WriteOptions {
  std::optional<std::string_view> file;  // written when present
  bool excludeContent = false;
  bool decodedMappings = false;
};

// Whether @jridgewell/resolve-uri gives `input` back as it is when there is no
// base: a relative path without scheme, query or hash whose segments are
// neither empty nor "." and hold ".." only in front. The sources of most maps
// read without a base are such paths; any other is resolved by the full rules.
bool resolvesToItself(std::string_view input);

// JSON.stringify of remapping's result object: version, file, mappings,
// names, ignoreList, sources and (unless excluded) sourcesContent.
std::string writeResultJson(sourcemap::TreeResult& result, const WriteOptions& options);

// As above for a result with its mappings as their text, into `out` (its room
// is reused); options.decodedMappings is not looked at.
void writeResultJson(const sourcemap::TreeText& result, const WriteOptions& options,
                     std::string& out);

}  // namespace core::remap
