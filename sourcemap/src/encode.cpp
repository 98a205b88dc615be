#include "encode.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "parallel.h"
#include "source_map.h"
#include "thresholds.h"
#include "vlq.h"

namespace sourcemap {

namespace {
// The most a segment can take: five values and its separator.
constexpr std::size_t kMaxSegmentBytes = 5 * vlq::kMaxWrittenDigits + 1;

std::int64_t delta(std::uint32_t current, std::uint32_t previous) {
  return static_cast<std::int64_t>(current) - static_cast<std::int64_t>(previous);
}

// The values each segment is written relative to, carried across lines.
struct Carried {
  std::uint32_t source = 0;
  std::uint32_t originalLine = 0;
  std::uint32_t originalColumn = 0;
  std::uint32_t name = 0;
};

// The line that holds mapping `index`: the first whose end lies past it.
std::size_t lineOf(const MappingLines& lines, std::size_t index) {
  std::size_t lo = 0, hi = lines.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (lines.lineEnd(mid) > index) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

// A part of the text: mappings [first, last) of sorted lines, each with the
// separators before it. (No line follows the last one with mappings.)
struct Part {
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t prevLine = 0;  // the line of the mapping before `first`, or 0
  Carried carried;           // as the mappings before `first` leave them
};

// An upper bound of the part's length.
std::size_t partBound(const MappingLines& lines, const Part& part) {
  if (part.first == part.last) return 0;
  return (part.last - part.first) * kMaxSegmentBytes +
         (lineOf(lines, part.last - 1) - part.prevLine);
}

char* writePart(const MappingLines& lines, const Part& part, char* p) {
  const std::span<const Mapping> mappings = lines.all();
  if (part.first == part.last) return p;
  Carried c = part.carried;
  std::size_t line = part.prevLine;
  std::size_t lineEnd = lines.lineEnd(line);
  std::uint32_t column =
      part.first > 0 && part.first < lineEnd ? mappings[part.first - 1].generatedColumn : 0;
  for (std::size_t i = part.first; i < part.last; ++i) {
    if (i >= lineEnd) {
      // The first mapping of a later line: one ';' for every line ended.
      do {
        *p++ = ';';
        lineEnd = lines.lineEnd(++line);
      } while (i >= lineEnd);
      column = 0;
    } else if (i > 0) {
      *p++ = ',';
    }
    const Mapping& m = mappings[i];
    p = vlq::writeVlq(p, delta(m.generatedColumn, column));
    column = m.generatedColumn;
    if (!m.hasOriginal()) continue;
    p = vlq::writeVlq(p, delta(m.source, c.source));
    p = vlq::writeVlq(p, delta(m.originalLine, c.originalLine));
    p = vlq::writeVlq(p, delta(m.originalColumn, c.originalColumn));
    if (m.hasName()) {
      p = vlq::writeVlq(p, delta(m.name, c.name));
      c.name = m.name;
    }
    c.source = m.source;
    c.originalLine = m.originalLine;
    c.originalColumn = m.originalColumn;
  }
  return p;
}

// The values the last mappings of a part set, for the parts after it.
struct Setting {
  bool original = false;
  bool named = false;
  Carried values;

  Carried over(Carried c) const {
    if (original) {
      c.source = values.source;
      c.originalLine = values.originalLine;
      c.originalColumn = values.originalColumn;
    }
    if (named) c.name = values.name;
    return c;
  }
};

Setting settingOf(std::span<const Mapping> mappings) {
  Setting setting;
  for (std::size_t i = mappings.size(); i-- > 0 && !(setting.original && setting.named);) {
    const Mapping& m = mappings[i];
    if (!m.hasOriginal()) continue;
    if (!setting.original) {
      setting.values.source = m.source;
      setting.values.originalLine = m.originalLine;
      setting.values.originalColumn = m.originalColumn;
      setting.original = true;
    }
    if (!setting.named && m.hasName()) {
      setting.values.name = m.name;
      setting.named = true;
    }
  }
  return setting;
}

// Large maps: the parts are written on the pool into texts of their own,
// each from the values the parts before it leave, then joined.
std::string encodeInParts(const MappingLines& lines) {
  const std::span<const Mapping> mappings = lines.all();
  const std::size_t count = (mappings.size() + pool::kEncodeGrain - 1) / pool::kEncodeGrain;
  std::vector<Part> parts(count);
  std::vector<Setting> settings(count);
  pool::forEach(count, [&](std::size_t k) {
    Part& part = parts[k];
    part.first = k * pool::kEncodeGrain;
    part.last = std::min(mappings.size(), part.first + pool::kEncodeGrain);
    part.prevLine = part.first == 0 ? 0 : lineOf(lines, part.first - 1);
    settings[k] = settingOf(mappings.subspan(part.first, part.last - part.first));
  });
  for (std::size_t k = 1; k < count; ++k) {
    parts[k].carried = settings[k - 1].over(parts[k - 1].carried);
  }
  std::vector<std::string> texts(count);
  pool::forEach(count, [&](std::size_t k) {
    texts[k].resize_and_overwrite(partBound(lines, parts[k]), [&](char* buffer, std::size_t) {
      return static_cast<std::size_t>(writePart(lines, parts[k], buffer) - buffer);
    });
  });
  std::vector<std::size_t> offsets(count + 1, 0);
  for (std::size_t k = 0; k < count; ++k) offsets[k + 1] = offsets[k] + texts[k].size();
  std::string out;
  // The callback's count may exceed the one asked for (libstdc++ 12).
  out.resize_and_overwrite(offsets[count], [&](char* buffer, std::size_t) {
    pool::forEach(count, [&](std::size_t k) {
      std::memcpy(buffer + offsets[k], texts[k].data(), texts[k].size());
    });
    return offsets[count];
  });
  return out;
}

}  // namespace

void encodeMappings(SourceMap& map, std::string& out) {
  MappingLines& lines = map.mappingLines();
  lines.sortAll();
  if (lines.all().size() >= pool::kEncodeMappings) {
    out = encodeInParts(lines);
    return;
  }
  Part whole;
  whole.last = lines.all().size();
  // Room for everything, written without checks and without zeroing first;
  // the string keeps only what was written.
  out.resize_and_overwrite(partBound(lines, whole), [&](char* buffer, std::size_t) {
    return static_cast<std::size_t>(writePart(lines, whole, buffer) - buffer);
  });
}

std::string encodeMappings(SourceMap& map) {
  std::string out;
  encodeMappings(map, out);
  return out;
}

}  // namespace sourcemap
