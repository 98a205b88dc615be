#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace sourcemap {

struct OriginalPosition {
  std::uint32_t originalLine = 0;
  std::uint32_t originalColumn = 0;
  std::uint32_t source = 0;
  std::optional<std::uint32_t> name;

  friend bool operator==(const OriginalPosition&, const OriginalPosition&) = default;
};

// One mapping of a generated line: 20 bytes, no pointer, copied by value.
// The optional parts are held as sentinels instead of flags: an index equal to
// kNone can never name an entry, because a table of 2^32 - 1 texts does not fit
// in memory (see InternTable), so every real value keeps its full 32-bit range.
struct Mapping {
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  std::uint32_t generatedColumn = 0;
  std::uint32_t originalLine = 0;
  std::uint32_t originalColumn = 0;
  std::uint32_t source = kNone;  // kNone: the mapping has no original position
  std::uint32_t name = kNone;    // kNone: the original position has no name

  static constexpr Mapping generatedOnly(std::uint32_t column) { return Mapping{column}; }
  static constexpr Mapping withOriginal(std::uint32_t column, const OriginalPosition& original) {
    return Mapping{column, original.originalLine, original.originalColumn, original.source,
                   original.name.value_or(kNone)};
  }

  constexpr bool hasOriginal() const { return source != kNone; }
  constexpr bool hasName() const { return name != kNone; }

  std::optional<OriginalPosition> original() const {
    if (!hasOriginal()) return std::nullopt;
    return OriginalPosition{originalLine, originalColumn, source,
                            hasName() ? std::optional<std::uint32_t>(name) : std::nullopt};
  }

  void setOriginal(const std::optional<OriginalPosition>& original) {
    *this = original ? withOriginal(generatedColumn, *original) : generatedOnly(generatedColumn);
  }

  friend bool operator==(const Mapping&, const Mapping&) = default;
};

static_assert(sizeof(Mapping) == 20);

struct PositionedMapping {
  std::uint32_t generatedLine = 0;
  std::uint32_t generatedColumn = 0;
  std::optional<OriginalPosition> original;

  friend bool operator==(const PositionedMapping&, const PositionedMapping&) = default;
};

// The mappings of one generated line, in append order until sorted.
struct MappingLine {
  std::vector<Mapping> mappings;
  std::uint32_t lastColumn = 0;
  bool isSorted = true;

  void appendMapping(const Mapping& mapping) {
    if (mapping.generatedColumn < lastColumn) isSorted = false;
    mappings.push_back(mapping);
    lastColumn = mapping.generatedColumn;
  }

  // Stable sort by generated column, done at most once per disorder.
  void sortByColumn();

  friend bool operator==(const MappingLine&, const MappingLine&) = default;
};

}  // namespace sourcemap
