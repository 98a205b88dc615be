#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "decode_run.h"
#include "source_map.h"

// The decode in pieces on the pool, below loadVlqMappings for large texts,
// and seen by its tests.
namespace sourcemap::decoding {

// What the first pass over the pieces of a large text learns of one piece.
struct PieceSums {
  std::size_t segments = 0;
  std::size_t lineEnds = 0;
  std::int64_t column = 0;  // after the last line end of the piece, or over all of it
  std::int64_t source = 0;
  std::int64_t originalLine = 0;
  std::int64_t originalColumn = 0;
  std::int64_t name = 0;
};

// The pieces of a text with what the first pass learnt of them: the running
// values each starts from, its first mapping, the counts of all and the
// running values after the last piece.
struct Pieces {
  std::vector<std::string_view> texts;
  std::vector<PieceSums> sums;
  std::vector<Running> starts;
  std::vector<std::size_t> firstMapping;
  std::size_t mappingCount = 0;
  std::size_t lineCount = 0;
  Running end;
};

// The first pass over one piece: its sums, or nothing for a piece that fails.
using PieceSummer = std::optional<PieceSums> (*)(std::string_view piece);

// The first pass of the decode on one thread's rules (decodeOnOneThread).
std::optional<PieceSums> sumPiece(std::string_view piece);

// The first pass over a large text, on the pool: its pieces and what each
// starts from; nothing when a piece fails. A caller with stricter rules for
// the form of a text gives a summer that also checks them in the same pass;
// for every piece it accepts it must give sumPiece's sums.
std::optional<Pieces> sumPieces(std::string_view text, PieceSummer summer = sumPiece);
// The second pass, on the pool: each piece decoded into its place in a map
// without mappings. False when a piece fails or reads otherwise than the
// first pass did (other counts, other running values at its end: the bytes
// changed in between), and the map is left as it was: the decode on one
// thread then finds the first fault, or decodes the text as it reads it.
// With `positionBits` below 32, a mapping with a column, an original position
// or an index that does not fit in that many bits fails its piece too.
bool decodePieces(SourceMap& map, const Pieces& pieces, const Tables& tables,
                  unsigned positionBits = 32);
// Both passes over a text.
bool decodeInPieces(SourceMap& map, std::string_view text, const Tables& tables);

}  // namespace sourcemap::decoding
