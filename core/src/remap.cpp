/*
 * Composes a tree of source maps into one map and writes the result as JSON or as a flat list of
 * integers. mapFromRecord and originalsFromRecord turn records into the maps and originals of a
 * tree. composeRemapTree then decodes each map and composes them, while composeRemapTreeText takes
 * only small trees whose root mappings are text and reads that root undecoded. Both work in lines
 * and nodes kept by the thread, and the nodes point into the lines, so the lines must stay in
 * place until composing ends. Contents decoded on the way live in a list the caller owns, which
 * must outlast the tree.
 */
#include "remap.h"

#include <algorithm>
#include <array>
#include <utility>

#include "encode.h"
#include "json/writer.h"
#include "parallel.h"
#include "source_map.h"
#include "thread_scratch.h"
#include "thresholds.h"
#include "wtf8.h"

namespace core::remap {

namespace {

sourcemap::remap::DecodeResult<sourcemap::MappingLines> decodeMap(
    const TreeMap& map, sourcemap::MappingLines::Storage reuse = {}) {
  // Lines decoded beforehand are moved out although the map is const, so they serve a single
  // composition. `reuse` is put to use only when a mappings text is decoded.
  if (map.decoded != nullptr) return std::move(*map.decoded);
  const auto sources = static_cast<std::uint32_t>(map.children.size());
  const auto names = static_cast<std::uint32_t>(map.names.size());
  if (map.mappingsText) {
    return sourcemap::remap::decodeMappings(*map.mappingsText, sources, names, std::move(reuse));
  }
  return sourcemap::remap::decodeSegments(map.segments, sources, names);
}

// The decoded lines of a small tree and its nodes, kept by each thread from
// merge to merge: a per-module chain would otherwise allocate them afresh.
struct TreeScratch {
  std::vector<sourcemap::MappingLines> lines;
  std::vector<sourcemap::TreeNode> nodes;
};
struct TreeScratchTag;

// Mappings texts up to this size in all decode into the thread's kept room;
// a larger tree's lines are let go of when it is composed.
constexpr std::size_t kKeptTreeBytes = 16 * 1024;

// The bytes that plainShort looks for, one table lookup a byte.
constexpr std::array<bool, 256> kNotPlain = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = true;
  table['"'] = table['\\'] = table[0xED] = true;
  return table;
}();

// Whether a short text is its own string body as JSON.stringify writes it:
// no quote, backslash or control character, and no 0xED lead byte (which
// would start any lone surrogate). Names and sources mostly are; one look
// at their few bytes costs less than the general scans.
bool plainShort(std::string_view value) {
  // The loop below has no early exit, so the length bound is what keeps its cost small; longer
  // texts go to the general scans.
  if (value.size() > 64) return false;
  bool found = false;
  for (const char c : value) found |= kNotPlain[static_cast<unsigned char>(c)];
  return !found;
}

// A string as JSON.stringify writes it.
template <class Sink>
void text(Sink& sink, std::string_view value) {
  // Three ways to the same output, cheapest first: plain bytes go out as they are, a text without
  // surrogates is escaped by the sink, and one with surrogates is measured, then written into a
  // body of exactly that length.
  if (plainShort(value)) {
    sink.written(value);
    return;
  }
  if (!wtf8::hasSurrogate(value)) {
    sink.string(value);
    return;
  }
  std::string body(wtf8::stringifiedLength(value), '\0');
  wtf8::writeStringified(value, body.data());
  sink.written(body);
}

template <class Sink>
void texts(Sink& sink, std::span<const std::string_view> values) {
  sink.raw("[");
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) sink.raw(",");
    text(sink, values[i]);
  }
  sink.raw("]");
}

template <class Sink>
void number(Sink& sink, std::uint32_t value) {
  // Ten digits hold the largest 32-bit value, 4294967295. They are filled from the back: 305
  // stores 5, 0, 3 and reads "305". The do-while lets 0 give one digit.
  char digits[10];
  char* end = digits + sizeof digits;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  sink.raw(std::string_view(p, static_cast<std::size_t>(end - p)));
}

// Writes an array of lines, each an array of segments with 1, 4 or 5 numbers. A line without
// mappings still writes [], since a segment's line is known only by position: an empty line and
// then one bare segment at column 4 give [[],[[4]]].
template <class Sink>
void decodedLines(Sink& sink, const sourcemap::MappingLines& lines) {
  sink.raw("[");
  for (std::size_t line = 0; line < lines.size(); ++line) {
    if (line > 0) sink.raw(",");
    sink.raw("[");
    bool first = true;
    for (const sourcemap::Mapping& m : lines.mappingsOf(line)) {
      sink.raw(first ? "[" : ",[");
      first = false;
      number(sink, m.generatedColumn);
      if (m.hasOriginal()) {
        sink.raw(",");
        number(sink, m.source);
        sink.raw(",");
        number(sink, m.originalLine);
        sink.raw(",");
        number(sink, m.originalColumn);
        if (m.hasName()) {
          sink.raw(",");
          number(sink, m.name);
        }
      }
      sink.raw("]");
    }
    sink.raw("]");
  }
  sink.raw("]");
}

}  // namespace

void mapFromRecord(const RemapRecord& record, TreeMap& map) {
  // Exactly one of the two forms is set, and decodeMap chooses by whether `mappingsText` is there.
  if (record.mappings.kind == ValueKind::String) {
    map.mappingsText = record.mappings.string;
  } else {
    map.segments = record.segments;
  }
  map.names.reserve(record.names.items.size());
  // A null name stays as an empty one, so that name indices keep their meaning. Names are
  // appended, so `map` should come in with none.
  for (const auto& name : record.names.items) map.names.push_back(name.value_or(""));
}

// Sets the content and whether it is already a JSON string body. Returns true only when the body
// has escapes but is not in written form, so the caller must decode it. A text without escapes
// that holds a surrogate gives `written` false and returns false: it is already the plain text,
// and is escaped on output.
bool contentAsWritten(const RemapRecord& record, std::size_t index,
                      sourcemap::TreeOriginal& original) {
  const auto& contents = record.sourcesContent;
  if (!contents.value.truthy || index >= contents.items.size()) return false;
  original.content = contents.items[index];
  if (!original.content) return false;
  if (contents.stringified[index]) {
    original.written = true;
  } else if (contents.escaped[index]) {
    original.written = inWrittenForm(*original.content);
  } else {
    // Without escapes a body is its own written form, but for lone surrogates.
    original.written = !wtf8::hasSurrogate(*original.content);
  }
  return contents.escaped[index] && !original.written;
}

void contentFromRecord(const RemapRecord& record, std::size_t index,
                       sourcemap::TreeOriginal& original, std::forward_list<std::string>& kept) {
  if (contentAsWritten(record, index, original)) {
    // A forward_list never moves its strings when one is added, so contents handed out earlier
    // stay valid.
    original.content = kept.emplace_front(decodeWritten(*original.content));
  }
}

// Returns false at the first path that resolving would change, leaving the outputs partly filled.
// With root "src", "a.js" becomes "src/a.js" and passes; with root "src/" it becomes "src//a.js"
// and is refused, as is a null source under "src", which gives "src/".
bool originalsFromRecord(const RemapRecord& record, std::vector<sourcemap::TreeOriginal>& originals,
                         std::vector<std::string>& resolved, std::forward_list<std::string>& kept) {
  const std::size_t count = record.sources.items.size();
  // Sized before the loop so that no path moves once an original refers to it. Paths are appended
  // to these strings, so they must come in empty.
  resolved.resize(count);
  // `googleIgnoreList` counts only when `ignoreList` is not truthy; the two are never joined.
  const IndexList& ignore =
      record.ignoreList.value.truthy ? record.ignoreList : record.googleIgnoreList;
  originals.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    std::string& path = resolved[k];
    if (record.sourceRoot.truthy) path.append(record.sourceRoot.string).push_back('/');
    path.append(record.sources.items[k].value_or(std::string_view()));
    if (!resolvesToItself(path)) return false;
    sourcemap::TreeOriginal& original = originals[k];
    original.source = path;
    contentFromRecord(record, k, original, kept);
    original.ignore = ignore.value.truthy && std::find(ignore.indices.begin(), ignore.indices.end(),
                                                       k) != ignore.indices.end();
  }
  return true;
}

std::expected<sourcemap::TreeResult, TreeFault> composeRemapTree(const Tree& tree) {
  const std::size_t count = tree.maps.size();
  std::size_t bytes = 0;
  std::size_t toDecode = 0;  // of the maps not decoded beforehand
  for (const TreeMap& map : tree.maps) {
    // Decoded segments have no text to measure, so each is counted as 4 bytes.
    const std::size_t size = map.mappingsText ? map.mappingsText->size() : map.segments.size() * 4;
    bytes += size;
    if (map.decoded == nullptr) toDecode += size;
  }
  pool::ThreadScratch<TreeScratch, TreeScratchTag> scratch(bytes < kKeptTreeBytes);
  std::vector<sourcemap::MappingLines>& lines = scratch->lines;
  lines.resize(count);
  std::optional<TreeFault> fault;
  // Maps decoded beforehand cost only a move and so do not count towards going parallel. Each task
  // writes just its own slots of `lines` and `faults`, which needs no lock.
  if (count > 1 && toDecode >= pool::kTreeBytes) {
    std::vector<std::optional<sourcemap::remap::DecodeFault>> faults(count);
    pool::forEach(count, [&](std::size_t i) {
      auto decoded = decodeMap(tree.maps[i]);
      if (decoded) {
        lines[i] = std::move(*decoded);
      } else {
        faults[i] = decoded.error();
      }
    });
    // The first map at fault, in the order of the maps.
    for (std::size_t i = 0; i < count && !fault; ++i) {
      if (faults[i]) fault = TreeFault{i, *faults[i]};
    }
  } else {
    for (std::size_t i = 0; i < count && !fault; ++i) {
      // The slot's old storage is handed to the decoder, so a thread that composes small trees
      // again and again can decode into room it already has.
      auto decoded = decodeMap(tree.maps[i], lines[i].releaseStorage());
      if (decoded) {
        lines[i] = std::move(*decoded);
      } else {
        fault = TreeFault{i, decoded.error()};
      }
    }
  }
  if (fault) return std::unexpected(*fault);
  std::vector<sourcemap::TreeNode>& nodes = scratch->nodes;
  nodes.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Every node is set anew, as those left from an earlier tree may point to lines that are gone.
    nodes[i] = sourcemap::TreeNode{&lines[i], tree.maps[i].names, tree.maps[i].children};
  }
  auto result = sourcemap::composeTree(nodes, tree.originals, sourcemap::RuleSet::Remapping);
  // The result borrows nothing of the lines; a tree of many maps leaves no
  // more room kept than a small one takes.
  if (lines.size() > 8) {
    lines.resize(8);
    lines.shrink_to_fit();
  }
  return result;
}

// False means the tree was not composed this way and gives no reason: no maps, a root without a
// mappings text, 16 KiB or more in all, a map that fails to decode, or a refusal by
// composeTreeText. Only composeRemapTree reports which map is at fault.
bool composeRemapTreeText(const Tree& tree, sourcemap::TreeText& out) {
  const std::size_t count = tree.maps.size();
  if (count == 0 || !tree.maps[0].mappingsText) return false;
  std::size_t bytes = 0;
  for (const TreeMap& map : tree.maps) {
    bytes += map.mappingsText ? map.mappingsText->size() : map.segments.size() * 4;
  }
  if (bytes >= kKeptTreeBytes) return false;
  pool::ThreadScratch<TreeScratch, TreeScratchTag> scratch;
  std::vector<sourcemap::MappingLines>& lines = scratch->lines;
  lines.resize(count);
  // The root is read as its text; the others are looked up in, and decoded.
  for (std::size_t i = 1; i < count; ++i) {
    auto decoded = decodeMap(tree.maps[i], lines[i].releaseStorage());
    if (!decoded) return false;
    lines[i] = std::move(*decoded);
  }
  std::vector<sourcemap::TreeNode>& nodes = scratch->nodes;
  nodes.resize(count);
  // The root has no decoded lines, hence the null; slot 0 of `lines` goes unused so that map i
  // still matches lines[i].
  nodes[0] = sourcemap::TreeNode{nullptr, tree.maps[0].names, tree.maps[0].children};
  for (std::size_t i = 1; i < count; ++i) {
    nodes[i] = sourcemap::TreeNode{&lines[i], tree.maps[i].names, tree.maps[i].children};
  }
  const bool composed =
      sourcemap::composeTreeText(*tree.maps[0].mappingsText, nodes, tree.originals, out);
  if (lines.size() > 8) {
    lines.resize(8);
    lines.shrink_to_fit();
  }
  return composed;
}

// The encoder takes a SourceMap, so the lines are lent to one and moved back, which spares a copy.
// `result` has no lines in between.
std::string encodeResultMappings(sourcemap::TreeResult& result) {
  sourcemap::SourceMap map;
  map.mappingLines() = std::move(result.lines);
  std::string text = sourcemap::encodeMappings(map);
  result.lines = std::move(map.mappingLines());
  return text;
}

// Layout: the number of lines, then for each line its number of segments, then for each segment
// its number of fields and the fields. One line with a bare segment at column 4 gives 1, 1, 1, 4.
// A value of 2^31 or more comes out negative with its bits kept.
std::vector<std::int32_t> flattenResultMappings(const sourcemap::TreeResult& result) {
  const sourcemap::MappingLines& lines = result.lines;
  std::vector<std::int32_t> flat;
  // Six per mapping is the upper bound: the field count and up to five fields.
  flat.reserve(1 + lines.size() + lines.all().size() * 6);
  flat.push_back(static_cast<std::int32_t>(lines.size()));
  for (std::size_t line = 0; line < lines.size(); ++line) {
    const auto segments = lines.mappingsOf(line);
    flat.push_back(static_cast<std::int32_t>(segments.size()));
    for (const sourcemap::Mapping& m : segments) {
      const int fields = !m.hasOriginal() ? 1 : m.hasName() ? 5 : 4;
      flat.push_back(fields);
      flat.push_back(static_cast<std::int32_t>(m.generatedColumn));
      if (fields == 1) continue;
      flat.push_back(static_cast<std::int32_t>(m.source));
      flat.push_back(static_cast<std::int32_t>(m.originalLine));
      flat.push_back(static_cast<std::int32_t>(m.originalColumn));
      if (fields == 5) flat.push_back(static_cast<std::int32_t>(m.name));
    }
  }
  return flat;
}

namespace {

// JSON.stringify of remapping's result object for the given tables, the
// mappings' value written by `mappings(sink)`.
template <class Mappings>
void writeTablesJson(const sourcemap::TreeTables& result, const WriteOptions& options,
                     const Mappings& mappings, std::string& out) {
  json::writeMeasured(
      [&](auto& sink) {
        sink.raw("{\"version\":3");
        if (options.file) {
          sink.raw(",\"file\":");
          text(sink, *options.file);
        }
        sink.raw(",\"mappings\":");
        mappings(sink);
        sink.raw(",\"names\":");
        texts(sink, result.names);
        // Written even when empty, unlike `file` and `sourcesContent`, whose keys can be left out.
        sink.raw(",\"ignoreList\":[");
        for (std::size_t i = 0; i < result.ignoreList.size(); ++i) {
          if (i > 0) sink.raw(",");
          number(sink, result.ignoreList[i]);
        }
        sink.raw("],\"sources\":");
        texts(sink, result.sources);
        if (!options.excludeContent) {
          sink.raw(",\"sourcesContent\":[");
          for (std::size_t i = 0; i < result.sourcesContent.size(); ++i) {
            if (i > 0) sink.raw(",");
            // A body already in written form must skip text(), which would escape it again and
            // turn \n into \\n.
            if (result.sourcesContent[i] && result.contentWritten[i]) {
              sink.written(*result.sourcesContent[i]);
            } else if (result.sourcesContent[i]) {
              text(sink, *result.sourcesContent[i]);
            } else {
              // null holds the place of a missing content, as contents match `sources` by index.
              sink.raw("null");
            }
          }
          sink.raw("]");
        }
        sink.raw("}");
      },
      out);
}

}  // namespace

std::string writeResultJson(sourcemap::TreeResult& result, const WriteOptions& options) {
  // Encoded before writing starts because encoding moves the lines out of `result` for a while;
  // the writer then only reads.
  const std::string mappings =
      options.decodedMappings ? std::string() : encodeResultMappings(result);
  std::string out;
  writeTablesJson(
      result, options,
      [&](auto& sink) {
        if (options.decodedMappings) {
          decodedLines(sink, result.lines);
        } else {
          // Base64 digits and separators: a string body as it is.
          sink.written(mappings);
        }
      },
      out);
  return out;
}

void writeResultJson(const sourcemap::TreeText& result, const WriteOptions& options,
                     std::string& out) {
  writeTablesJson(
      result, options, [&](auto& sink) { sink.written(result.mappings); }, out);
}

// Whether resolving a relative path would leave it as it is. Leading ".." segments are kept, so
// "../../a/b.js" passes, while "a/../b.js", "a//b.js", "./a.js" and "a/" are refused. Anything
// with ':', '?' or '#' is refused too, as it might be read as a URL.
bool resolvesToItself(std::string_view input) {
  if (input.empty()) return true;
  if (input.front() == '/' || input.find_first_of(":?#") != std::string_view::npos) return false;
  bool named = false;  // a segment other than ".." came before
  for (std::size_t start = 0;;) {
    const std::size_t slash = input.find('/', start);
    // On the last segment `slash` is npos, and substr cuts the huge length down to the rest of the
    // text.
    const std::string_view segment = input.substr(start, slash - start);
    if (segment.empty() || segment == ".") return false;
    if (segment != "..") {
      named = true;
    } else if (named) {
      return false;
    }
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace core::remap
