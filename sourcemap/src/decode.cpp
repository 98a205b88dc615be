#include "decode.h"

#include <optional>
#include <vector>

#include "decode_pieces.h"
#include "decode_run.h"
#include "parallel.h"
#include "source_map.h"
#include "thread_scratch.h"
#include "thresholds.h"
#include "vlq.h"

namespace sourcemap {

using namespace decoding;

namespace {

// The first digit of the value that ends just before `p`: the digits before
// its last one carry the continuation bit, the value before it ends in one
// that does not.
const char* valueStart(const char* begin, const char* p) {
  const char* start = p - 1;
  while (start != begin) {
    const std::uint8_t digit = vlq::kDigitValues[static_cast<unsigned char>(start[-1])];
    if (digit == vlq::kNotADigit || (digit & vlq::kContinuation) == 0) break;
    --start;
  }
  return start;
}

// Where the fault that stopped the read at `p` lies: the byte just read for
// a bad or overflowing digit, the end for a value the text cuts off, else the
// first digit of the value out of range. A source index is checked once the
// two values after it are read.
std::size_t faultOffset(MapErrorKind kind, const char* begin, const char* p) {
  switch (kind) {
    case MapErrorKind::BadBase64Digit:
    case MapErrorKind::ValueOverflow:
      return static_cast<std::size_t>(p - begin) - 1;
    case MapErrorKind::TruncatedValue:
      return static_cast<std::size_t>(p - begin);
    case MapErrorKind::SourceIndexInvalid:
      p = valueStart(begin, valueStart(begin, p));
      break;
    default:
      break;
  }
  return static_cast<std::size_t>(valueStart(begin, p) - begin);
}

}  // namespace

namespace decoding {

MapResult<void> decodeOnOneThread(SourceMap& map, std::string_view text, const Tables& tables) {
  // A map that held mappings before (see SourceMap::clear) lends their room.
  LineBuilder builder(text, map.mappingLines().releaseStorage());
  const char* p = text.data();
  Running at;
  MapErrorKind error{};
  const bool ok = decodeRun(p, text.data() + text.size(), at, tables, builder, error);
  // A failure keeps what the line has so far.
  builder.endLine(at.line);
  map.mappingLines() = builder.take();
  if (!ok) {
    return std::unexpected(
        MapError{error, faultOffset(error, text.data(), p), static_cast<std::uint64_t>(at.line)});
  }
  return {};
}

}  // namespace decoding

namespace {

// The tables of the decodes on one thread: small maps are loaded by the thousand.
struct KeptTables;
using TableScratch = pool::ThreadScratch<Tables, KeptTables>;
constexpr std::size_t kKeptEntries = 4096;

}  // namespace

MapResult<void> loadVlqMappings(SourceMap& map, std::string_view mappings,
                                std::span<const std::string_view> sources,
                                std::span<const std::string_view> sourcesContent,
                                std::span<const std::string_view> names) {
  map.reserveTables(sources.size(), names.size());
  if (mappings.size() < pool::kDecodeBytes || mappings.size() >= kLimit) {
    TableScratch scratch;
    Tables& tables = *scratch;
    map.internSources(sources, tables.sources);
    map.internNames(names, tables.names);
    map.storeSourceContents(tables.sources, sourcesContent);
    auto decoded = decodeOnOneThread(map, mappings, tables);
    // A large table is let go of rather than kept by the thread.
    for (auto* table : {&tables.sources, &tables.names}) {
      if (table->capacity() > kKeptEntries) std::vector<std::uint32_t>().swap(*table);
    }
    return decoded;
  }
  Tables tables;
  tables.sources = map.internSources(sources);
  // The first pass over the pieces needs no table: it runs while the names
  // are interned and the contents copied, which touch different parts of the map.
  std::optional<Pieces> pieces;
  pool::invoke([&] { pieces = sumPieces(mappings); },
               [&] { tables.names = map.internNames(names); },
               [&] { map.storeSourceContents(tables.sources, sourcesContent); });
  if (pieces && decodePieces(map, *pieces, tables)) return {};
  return decodeOnOneThread(map, mappings, tables);
}

}  // namespace sourcemap
