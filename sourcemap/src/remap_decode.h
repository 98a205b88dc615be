#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "mapping_line.h"

// Mappings as @jridgewell/remapping reads them. Its decoder takes every
// character for a digit and every value for a 32-bit one, so texts that are
// not well formed turn into other positions without a word; here such a text
// is refused instead, and a well-formed one gives exactly the positions that
// remapping reads from it.
namespace sourcemap::remap {

enum class DecodeFaultKind : std::uint8_t {
  BadDigit,            // a character outside the Base64 alphabet where a digit must stand
  TruncatedValue,      // a value cut off by a ',' or ';' or the end of the text
  ValueOverflow,       // a value of more than 32 bits
  NegativeZero,        // the value "-0", which remapping reads as -2^31
  EmptySegment,        // a ',' where a segment must start
  BadFieldCount,       // a segment of 2, 3 or more than 5 values
  NegativeValue,       // a position or index below 0
  ValueTooLarge,       // a position or index of 2^31 or more
  SourceIndexInvalid,  // a source index past the map's sources
  NameIndexInvalid,    // a name index past the map's names
};

std::string_view decodeFaultText(DecodeFaultKind kind);

// Where a text or a list of segments is at fault: the byte offset in the text
// (for segments given as arrays, the index of the segment in its line) and the
// 0-based generated line.
struct DecodeFault {
  DecodeFaultKind kind;
  std::size_t offset = 0;
  std::uint64_t line = 0;

  friend bool operator==(const DecodeFault&, const DecodeFault&) = default;
};

template <class T>
using DecodeResult = std::expected<T, DecodeFault>;

// The lines of a mappings text whose segments name sources below
// `sourceCount` and names below `nameCount`; a small text's are decoded
// into the room of `reuse` (arrays kept from an earlier decode).
DecodeResult<MappingLines> decodeMappings(std::string_view text, std::uint32_t sourceCount,
                                          std::uint32_t nameCount,
                                          MappingLines::Storage reuse = {});

// The lines of mappings given as arrays, flattened: the number of lines, then
// for each line its number of segments, then for each segment its number of
// values followed by the values.
DecodeResult<MappingLines> decodeSegments(std::span<const std::int32_t> flat,
                                          std::uint32_t sourceCount, std::uint32_t nameCount);

}  // namespace sourcemap::remap
