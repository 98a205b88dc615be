#include <vector>

#include "source_map.h"
#include "vlq.h"

namespace sourcemap {

namespace {

constexpr std::int64_t kLimit = std::int64_t{1} << 32;

class Decoder {
 public:
  explicit Decoder(std::string_view text) : pos_(text.data()), end_(text.data() + text.size()) {}

  bool atEnd() const { return pos_ == end_; }
  char peek() const { return *pos_; }
  void skip() { ++pos_; }
  // True at the end of the text or before a separator: the segment is over.
  bool atSegmentEnd() const { return pos_ == end_ || *pos_ == ',' || *pos_ == ';'; }

  // Reads one VLQ value; a value must start here.
  MapResult<std::int64_t> readValue() {
    std::uint64_t number = 0;
    for (int shift = 0;; shift += 5) {
      if (pos_ == end_) return mapError(MapErrorKind::TruncatedValue);
      const std::uint8_t digit = vlq::kDigitValues[static_cast<unsigned char>(*pos_++)];
      if (digit == vlq::kNotADigit) return mapError(MapErrorKind::BadBase64Digit);
      if (shift > 60) return mapError(MapErrorKind::ValueOverflow);  // a 14th digit
      const std::uint64_t bits = digit & 31;
      if (shift == 60 && bits > 15) return mapError(MapErrorKind::ValueOverflow);
      number |= bits << shift;
      if ((digit & vlq::kContinuation) == 0) break;
    }
    const auto magnitude = static_cast<std::int64_t>(number >> 1);
    return (number & 1) ? -magnitude : magnitude;
  }

 private:
  const char* pos_;
  const char* end_;
};

// Adds a relative value to a running value and checks the result.
MapResult<void> accumulate(std::int64_t& running, std::int64_t delta) {
  std::int64_t sum;
  if (__builtin_add_overflow(running, delta, &sum)) return mapError(MapErrorKind::ValueTooLarge);
  if (sum >= kLimit) return mapError(MapErrorKind::ValueTooLarge);
  if (sum < 0) return mapError(MapErrorKind::NegativeValue);
  running = sum;
  return {};
}

// Reads a value and adds it to `running`; any failure is returned as is.
#define MORLIN_READ_INTO(running)                           \
  do {                                                      \
    auto value_ = decoder.readValue();                      \
    if (!value_) return std::unexpected(value_.error());    \
    auto added_ = accumulate((running), *value_);           \
    if (!added_) return added_;                             \
  } while (false)

}  // namespace

MapResult<void> loadVlqMappings(SourceMap& map, std::string_view mappings,
                                std::span<const std::string_view> sources,
                                std::span<const std::string_view> sourcesContent,
                                std::span<const std::string_view> names, std::int64_t lineOffset,
                                std::int64_t columnOffset) {
  std::vector<std::uint32_t> sourceRemap;
  sourceRemap.reserve(sources.size());
  for (const std::string_view source : sources) sourceRemap.push_back(map.internSource(source));
  std::vector<std::uint32_t> nameRemap;
  nameRemap.reserve(names.size());
  for (const std::string_view name : names) nameRemap.push_back(map.internName(name));
  for (std::size_t i = 0; i < sourcesContent.size() && i < sourceRemap.size(); ++i) {
    auto stored = map.storeSourceContent(sourceRemap[i], sourcesContent[i]);
    if (!stored) return stored;
  }

  Decoder decoder(mappings);
  std::int64_t line = lineOffset;
  std::int64_t column = columnOffset;
  std::int64_t source = 0, originalLine = 0, originalColumn = 0, name = 0;
  MappingLine* current = nullptr;  // the line `line` once it exists

  while (!decoder.atEnd()) {
    const char c = decoder.peek();
    if (c == ',') {
      decoder.skip();
      continue;
    }
    if (c == ';') {
      decoder.skip();
      if (__builtin_add_overflow(line, 1, &line)) return mapError(MapErrorKind::ValueTooLarge);
      column = columnOffset;
      current = nullptr;
      continue;
    }

    MORLIN_READ_INTO(column);
    Mapping mapping = Mapping::generatedOnly(static_cast<std::uint32_t>(column));
    if (!decoder.atSegmentEnd()) {
      MORLIN_READ_INTO(source);
      MORLIN_READ_INTO(originalLine);
      MORLIN_READ_INTO(originalColumn);
      if (static_cast<std::uint64_t>(source) >= sourceRemap.size()) {
        return mapError(MapErrorKind::SourceIndexInvalid);
      }
      mapping.source = sourceRemap[static_cast<std::size_t>(source)];
      mapping.originalLine = static_cast<std::uint32_t>(originalLine);
      mapping.originalColumn = static_cast<std::uint32_t>(originalColumn);
      if (!decoder.atSegmentEnd()) {
        MORLIN_READ_INTO(name);
        if (static_cast<std::uint64_t>(name) >= nameRemap.size()) {
          return mapError(MapErrorKind::NameIndexInvalid);
        }
        mapping.name = nameRemap[static_cast<std::size_t>(name)];
      }
    }

    if (line < 0) continue;
    if (current == nullptr) {
      // A line index must fit the 32-bit position type.
      if (line >= kLimit) return mapError(MapErrorKind::ValueTooLarge);
      current = &map.lineAt(static_cast<std::uint32_t>(line));
    }
    current->appendMapping(mapping);
  }
  return {};
}

#undef MORLIN_READ_INTO

}  // namespace sourcemap
