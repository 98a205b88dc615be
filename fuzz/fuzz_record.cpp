// Arbitrary bytes through the strict reader and, when accepted, the map build.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_inputs.h"
#include "json/escape.h"
#include "record.h"
#include "record_reader.h"
#include "record_to_map.h"

namespace {

using fuzz::check;

// Strict UTF-8 check: the lead byte gives the length, the following bytes add six bits each, and
// the resulting code point is then tested for range. Empty text passes.
bool isUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::uint32_t cp;
    std::size_t length;
    if (lead < 0x80) {
      cp = lead;
      length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1F;
      length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0F;
      length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07;
      length = 4;
    } else {
      // A continuation byte with no lead before it, or a byte from 0xF8 up.
      return false;
    }
    // Comes before the loop below, which would otherwise read past the end on a cut-off sequence.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = cp << 6 | (next & 0x3F);
    }
    // Smallest code point that needs each length, indexed by length. The bytes C0 80 decode to 0,
    // below the 0x80 required for two bytes, so this overlong form is refused.
    constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kShortest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// The refusal's line and column name a byte of the text or the end of it.
void checkPosition(std::string_view text, const core::RecordError& error) {
  check(!error.description.empty());
  check(error.line >= 1 && error.column >= 1);
  std::size_t lineStart = 0;
  for (std::size_t line = 1; line < error.line; ++line) {
    const std::size_t lineBreak = text.find('\n', lineStart);
    check(lineBreak != std::string_view::npos);
    lineStart = lineBreak + 1;
  }
  const std::size_t offset = lineStart + error.column - 1;
  check(offset <= text.size());
  // The column may name the line break itself but not go beyond it into the next line.
  check(text.substr(lineStart, error.column - 1).find('\n') == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The reader gets its own copy, and the input stays at hand for checking the error position.
  auto record = core::readMapRecord(std::string(text));
  if (!record) {
    checkPosition(text, record.error());
    return 0;
  }

  // Borrows from the record, which therefore has to live until the map is built below.
  const core::RecordView view = core::recordView(*record);
  check(view.sources.size() == (record->sources ? record->sources->size() : 0));
  check(view.sourcesContent.size() ==
        (record->sourcesContent ? record->sourcesContent->size() : 0));
  check(view.names.size() == (record->names ? record->names->size() : 0));
  // Decoding resolves every escape into well-formed UTF-8.
  check(isUtf8(view.mappings));
  for (const auto* list : {&view.sources, &view.sourcesContent, &view.names}) {
    for (const std::string_view entry : *list) check(isUtf8(entry));
  }
  // Contents are kept in written form: what the writer writes for their texts.
  for (const std::string_view written : view.sourcesContent) {
    // Decoding and escaping again must give the same bytes, so a content still holding "\/" would
    // fail, since the writer leaves '/' bare. The text is not trimmed afterwards, so escapedLength
    // has to be exact.
    const std::string text = core::contentText(written);
    std::string escaped(core::json::escapedLength(text), '\0');
    core::json::writeEscaped(text, escaped.data());
    check(escaped == written);
  }

  auto map = core::recordToMap(view);
  // A well-formed record can still carry mappings that do not load, so an error here is a normal
  // end.
  if (!map) return 0;
  check(map->sourcesContent().size() <= map->sources().size());
  // Upper bounds only: the map may hold fewer entries than the record lists, but never more.
  check(map->sources().size() <= view.sources.size());
  check(map->names().size() <= view.names.size());
  for (const auto& line : map->mappingLines()) {
    for (const auto& mapping : line.mappings) {
      if (mapping.hasOriginal()) check(mapping.source < map->sources().size());
      if (mapping.hasName()) check(mapping.hasOriginal() && mapping.name < map->names().size());
    }
  }
  return 0;
}
