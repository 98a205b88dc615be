#include "source_map.h"
#include "vlq.h"

namespace sourcemap {

namespace {
// The most a segment can take: five values and its separator.
constexpr std::size_t kMaxSegmentBytes = 5 * vlq::kMaxWrittenDigits + 1;

std::int64_t delta(std::uint32_t current, std::uint32_t previous) {
  return static_cast<std::int64_t>(current) - static_cast<std::int64_t>(previous);
}
}  // namespace

std::string encodeMappings(SourceMap& map) {
  std::string out;
  std::uint32_t source = 0, originalLine = 0, originalColumn = 0, name = 0;
  bool firstLine = true;
  for (MappingLine& line : map.mappingLines()) {
    line.sortByColumn();
    // Room for the whole line, written without checks and without zeroing
    // first; the string keeps only what was written.
    const std::size_t used = out.size();
    out.resize_and_overwrite(used + 1 + line.mappings.size() * kMaxSegmentBytes,
                             [&](char* buffer, std::size_t) {
                               char* p = buffer + used;
                               if (!firstLine) *p++ = ';';
                               std::uint32_t column = 0;
                               bool firstSegment = true;
                               for (const Mapping& m : line.mappings) {
                                 if (!firstSegment) *p++ = ',';
                                 firstSegment = false;
                                 p = vlq::writeVlq(p, delta(m.generatedColumn, column));
                                 column = m.generatedColumn;
                                 if (!m.hasOriginal()) continue;
                                 p = vlq::writeVlq(p, delta(m.source, source));
                                 p = vlq::writeVlq(p, delta(m.originalLine, originalLine));
                                 p = vlq::writeVlq(p, delta(m.originalColumn, originalColumn));
                                 if (m.hasName()) {
                                   p = vlq::writeVlq(p, delta(m.name, name));
                                   name = m.name;
                                 }
                                 source = m.source;
                                 originalLine = m.originalLine;
                                 originalColumn = m.originalColumn;
                               }
                               return static_cast<std::size_t>(p - buffer);
                             });
    firstLine = false;
  }
  return out;
}

}  // namespace sourcemap
