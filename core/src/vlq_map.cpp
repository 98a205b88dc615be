#include "vlq_map.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "json/reader.h"
#include "record_keys.h"
#include "source_root.h"

// The record is read in one pass: its six keys are decoded straight into their
// fields and every other value is only checked. Beyond the reader's own rule
// for placing faults, a repeated key is refused at its closing quote, and an
// object without `mappings` or a short array at its closing bracket. Lines are
// counted by '\n' only.

namespace core {

namespace {

using json::Fault;
using json::Number;
using json::Result;

// What a wrongly typed value was expected to be.
constexpr std::string_view kString = "a string";
constexpr std::string_view kSequence = "a sequence";
constexpr std::string_view kI64 = "i64";
constexpr std::string_view kRecord = "struct VlqMap";
constexpr std::string_view kIndex = "an index into `sources`";
constexpr std::string_view kSection = "a section";
constexpr std::string_view kOffsetObject = "an offset";
constexpr std::string_view kPosition = "a position below 4294967295";
// The bytes of root that the sources of one map may be given in all; far
// beyond what real maps hold (100,000 sources under a root of 100 bytes).
constexpr std::size_t kMaxRootCopies = std::size_t{1} << 28;
// The first line a section may start on; far beyond any generated file.
constexpr std::uint32_t kMaxSectionLine = std::uint32_t{1} << 22;

using sourcemap::Mapping;

class RecordReader {
 public:
  RecordReader(std::string_view text, VlqMap& record, const MergeOptions& options)
      : json_(text, record.unescaped), record_(&record), options_(options) {}

  Result<> readRecord() {
    const int c = json_.peek();
    if (c < 0) return json_.failAtEnd(json::kEofValue);
    if (c == '{') {
      MORLIN_TRY(readObjectForm());
    } else if (c == '[') {
      MORLIN_TRY(readArrayForm());
    } else {
      return json_.wrongType(kRecord);
    }
    return json_.readEnd();
  }

 private:
  Result<> readObjectForm() {
    json_.advance();
    std::array<bool, kRecordKeys.size()> seen{};
    std::array<const char*, kRecordKeys.size()> keyAt{};  // each key's closing quote
    // The ignore lists, with the place of each index for a refusal; the older
    // key counts only where the standard one is absent or null.
    IgnoreList ignored, googleIgnored;
    for (bool first = true;; first = false) {
      const auto follows = json_.memberFollows(first);
      if (!follows) return std::unexpected(follows.error());
      if (!*follows) {
        if (record_->isIndexMap()) {
          // An index map holds sections in place of a map's own fields.
          for (const Field field :
               {Field::Mappings, Field::Sources, Field::SourcesContent, Field::Names}) {
            if (seen[std::to_underlying(field)]) {
              return json::fail(keyAt[std::to_underlying(field)],
                                "field `" + std::string(kFieldKeys[std::to_underlying(field)]) +
                                    "` in an index map, beside `sections`");
            }
          }
        } else if (!seen[std::to_underlying(Field::Mappings)]) {
          return json_.failHere("missing field `mappings`");
        }
        MORLIN_TRY(keepIgnoreList(ignored.indices ? ignored : googleIgnored));
        MORLIN_TRY(checkRootCopies(keyAt[kSourceRootKey]));
        json_.advance();
        return {};
      }
      const auto index = json_.readKey(kRecordKeys);
      if (!index) return std::unexpected(index.error());
      const bool known =
          *index < kFieldKeys.size() || (*index < kRecordKeys.size() && wanted(extraField(*index)));
      if (known && seen[*index]) {
        return json_.failAtLast("duplicate field `" + std::string(kRecordKeys[*index]) + "`");
      }
      if (known) keyAt[*index] = json_.lastByte();
      MORLIN_TRY(json_.readColon());
      if (!known) {
        MORLIN_TRY(json_.skipValue());
      } else if (*index < kFieldKeys.size()) {
        seen[*index] = true;
        MORLIN_TRY(readField(static_cast<Field>(*index)));
      } else {
        seen[*index] = true;
        switch (extraField(*index)) {
          case ExtraField::File:
            MORLIN_TRY(readExtraText(record_->file));
            break;
          case ExtraField::SourceRoot:
            MORLIN_TRY(readExtraText(record_->sourceRoot));
            break;
          case ExtraField::IgnoreList:
            MORLIN_TRY(readIgnoreList(ignored));
            break;
          case ExtraField::GoogleIgnoreList:
            MORLIN_TRY(readIgnoreList(googleIgnored));
            break;
          case ExtraField::Sections:
            if (inSection_) {
              return json::fail(keyAt[*index], "an index map in a section: index maps do not nest");
            }
            MORLIN_TRY(readSections());
            break;
        }
      }
    }
  }

  // null, or an array of sections: {"offset": {"line", "column"}, "map"}.
  Result<> readSections() {
    const auto null = readNull();
    if (!null) return std::unexpected(null.error());
    if (*null) return {};
    if (json_.peek() != '[') return json_.wrongType(kSequence);
    json_.advance();
    std::vector<VlqSection> sections;
    for (bool first = true;; first = false) {
      const auto follows = json_.itemFollows(first, json::kList);
      if (!follows) return std::unexpected(follows.error());
      if (!*follows) break;
      MORLIN_TRY(readSection(sections.emplace_back()));
    }
    json_.advance();
    record_->sections = std::move(sections);
    record_->indexMap = true;
    return {};
  }

  static constexpr std::array<std::string_view, 3> kSectionKeys = {keys::kOffset, keys::kMap,
                                                                   keys::kUrl};
  static constexpr std::array<std::string_view, 2> kOffsetKeys = {keys::kLine, keys::kColumn};

  Result<> readSection(VlqSection& section) {
    if (json_.peek() != '{') return json_.wrongType(kSection);
    json_.advance();
    std::array<bool, kSectionKeys.size()> seen{};
    for (bool first = true;; first = false) {
      const auto follows = json_.memberFollows(first);
      if (!follows) return std::unexpected(follows.error());
      if (!*follows) break;
      const auto index = json_.readKey(kSectionKeys);
      if (!index) return std::unexpected(index.error());
      if (*index < seen.size() && seen[*index]) {
        return json_.failAtLast("duplicate field `" + std::string(kSectionKeys[*index]) + "`");
      }
      if (*index == 2) {
        return json_.failAtLast(
            "a section with a `url`: only sections that hold their `map` are read");
      }
      MORLIN_TRY(json_.readColon());
      if (*index == 0) {
        seen[0] = true;
        // The place of a refusal found when the sections are put together.
        json_.peek();
        section.offsetAt = json_.lastByte() + 1;
        MORLIN_TRY(readOffsetObject(section));
      } else if (*index == 1) {
        seen[1] = true;
        if (const int c = json_.peek(); c < 0) {
          return json_.failAtEnd(json::kEofValue);
        } else if (c != '{') {
          return json_.wrongType(kRecord);
        }
        VlqMap* const outer = record_;
        record_ = &section.map;
        inSection_ = true;
        auto read = readObjectForm();
        inSection_ = false;
        record_ = outer;
        if (!read) return read;
      } else {
        MORLIN_TRY(json_.skipValue());
      }
    }
    if (!seen[0]) return json_.failHere("missing field `offset`");
    if (!seen[1]) return json_.failHere("missing field `map`");
    json_.advance();
    return {};
  }

  Result<> readOffsetObject(VlqSection& section) {
    if (json_.peek() != '{') return json_.wrongType(kOffsetObject);
    json_.advance();
    std::array<bool, kOffsetKeys.size()> seen{};
    for (bool first = true;; first = false) {
      const auto follows = json_.memberFollows(first);
      if (!follows) return std::unexpected(follows.error());
      if (!*follows) break;
      const auto index = json_.readKey(kOffsetKeys);
      if (!index) return std::unexpected(index.error());
      if (*index < seen.size() && seen[*index]) {
        return json_.failAtLast("duplicate field `" + std::string(kOffsetKeys[*index]) + "`");
      }
      MORLIN_TRY(json_.readColon());
      if (*index >= seen.size()) {
        MORLIN_TRY(json_.skipValue());
        continue;
      }
      seen[*index] = true;
      const auto value = readPosition();
      if (!value) return std::unexpected(value.error());
      // Every line before a section is held, if empty, once the sections are
      // put together: a few bytes of offset must not ask for gigabytes.
      if (*index == 0 && *value >= kMaxSectionLine) {
        return json_.failAtLast("invalid value: integer `" + std::to_string(*value) +
                                "`, expected a line below " + std::to_string(kMaxSectionLine));
      }
      (*index == 0 ? section.line : section.column) = *value;
    }
    if (!seen[0]) return json_.failHere("missing field `line`");
    if (!seen[1]) return json_.failHere("missing field `column`");
    json_.advance();
    return {};
  }

  // An integer from 0 to 2^32 - 2, the positions a mapping can have.
  Result<std::uint32_t> readPosition() {
    if (const int c = json_.peek(); c < 0) {
      return json_.failAtEnd(json::kEofValue);
    } else if (c != '-' && !json::isDigit(c)) {
      return json_.wrongType(kPosition);
    }
    const auto number = json_.readNumber();
    if (!number) return std::unexpected(number.error());
    if (number->kind != Number::Kind::NonNegative) {
      return json_.failAtLast(json::invalidType(json::describe(*number), kPosition));
    }
    if (number->magnitude >= Mapping::kNone) {
      return json_.failAtLast(json::invalidValue(json::describe(*number), kPosition));
    }
    return static_cast<std::uint32_t>(number->magnitude);
  }

  static constexpr std::size_t kSourceRootKey =
      kFieldKeys.size() + std::to_underlying(ExtraField::SourceRoot);

  // A root is copied into every source: a long one and many sources, a few
  // megabytes of text, would ask for gigabytes.
  Result<> checkRootCopies(const char* rootKey) const {
    if (!record_->sourceRoot || !record_->sources) return {};
    const std::size_t count = record_->sources->size();
    const std::size_t size = record_->sourceRoot->size();
    if (count == 0 || size <= kMaxRootCopies / count) return {};
    return json::fail(rootKey, "a `sourceRoot` of " + std::to_string(size) + " bytes for " +
                                   std::to_string(count) + " sources: more than " +
                                   std::to_string(kMaxRootCopies) + " bytes of roots in all");
  }

  static ExtraField extraField(std::size_t index) {
    return static_cast<ExtraField>(index - kFieldKeys.size());
  }

  bool wanted(ExtraField field) const {
    switch (field) {
      case ExtraField::File:
        return options_.file;
      case ExtraField::SourceRoot:
        return options_.sourceRoot;
      case ExtraField::IgnoreList:
      case ExtraField::GoogleIgnoreList:
        return options_.ignoreList;
      case ExtraField::Sections:
        return options_.indexMaps;
    }
    return false;
  }

  // null, or a string.
  Result<> readExtraText(std::optional<std::string_view>& text) {
    auto read = readOptionalText();
    if (!read) return std::unexpected(std::move(read.error()));
    text = *read;
    return {};
  }

  struct IgnoreList {
    std::optional<std::vector<std::uint32_t>> indices;
    std::vector<const char*> places;  // the last byte of each index
  };

  // null, or an array of indices into `sources`; their range is checked
  // once the whole object, and so `sources`, is read.
  Result<> readIgnoreList(IgnoreList& list) {
    const auto null = readNull();
    if (!null) return std::unexpected(null.error());
    if (*null) return {};
    if (json_.peek() != '[') return json_.wrongType(kSequence);
    json_.advance();
    std::vector<std::uint32_t> indices;
    for (bool first = true;; first = false) {
      const auto follows = json_.itemFollows(first, json::kList);
      if (!follows) return std::unexpected(follows.error());
      if (!*follows) break;
      if (const int c = json_.peek(); c != '-' && !json::isDigit(c)) {
        return json_.wrongType(kIndex);
      }
      const auto number = json_.readNumber();
      if (!number) return std::unexpected(number.error());
      if (number->kind != Number::Kind::NonNegative) {
        return json_.failAtLast(json::invalidType(json::describe(*number), kIndex));
      }
      if (number->magnitude >= Mapping::kNone) {
        return json_.failAtLast(json::invalidValue(json::describe(*number), kIndex));
      }
      indices.push_back(static_cast<std::uint32_t>(number->magnitude));
      list.places.push_back(json_.lastByte());
    }
    json_.advance();
    list.indices = std::move(indices);
    return {};
  }

  // Takes the list that counts, once its indices are known to name sources.
  Result<> keepIgnoreList(IgnoreList& list) {
    if (!list.indices) return {};
    const std::size_t count = record_->sources ? record_->sources->size() : 0;
    for (std::size_t i = 0; i < list.indices->size(); ++i) {
      if ((*list.indices)[i] < count) continue;
      return json::fail(list.places[i], "invalid value: integer `" +
                                            std::to_string((*list.indices)[i]) +
                                            "`, expected an index below " + std::to_string(count) +
                                            " (the length of `sources`)");
    }
    record_->ignoreList = std::move(list.indices);
    return {};
  }

  Result<> readArrayForm() {
    json_.advance();
    for (std::size_t index = 0; index < kFieldKeys.size(); ++index) {
      const auto follows = json_.itemFollows(index == 0, json::kList);
      if (!follows) return std::unexpected(follows.error());
      if (!*follows) {
        return json_.failHere("invalid length " + std::to_string(index) +
                              ", expected struct VlqMap with 6 elements");
      }
      MORLIN_TRY(readField(static_cast<Field>(index)));
    }
    int c = json_.peek();
    if (c == ']') {
      json_.advance();
      return {};
    }
    if (c < 0) return json_.failAtEnd(json::kEofList);
    if (c == ',') {
      json_.advance();
      c = json_.peek();
      if (c == ']') return json_.failHere(json::kTrailingComma);
    }
    // Six values make the record; whatever else the array holds is trailing.
    return json_.failHere(json::kTrailingCharacters);
  }

  Result<> readField(Field field) {
    switch (field) {
      case Field::Mappings: {
        auto mappings = readText();
        if (!mappings) return std::unexpected(std::move(mappings.error()));
        record_->mappings = *mappings;
        return {};
      }
      case Field::Sources:
        return readList(record_->sources, &RecordReader::readOptionalText);
      case Field::SourcesContent:
        if (options_.excludeContent) return skipOptionalTexts();
        return readList(record_->sourcesContent, &RecordReader::readOptionalWritten);
      case Field::Names:
        return readList(record_->names, &RecordReader::readText);
      case Field::LineOffset:
        return readOffset(record_->lineOffset);
      case Field::ColumnOffset:
        return readOffset(record_->columnOffset);
    }
    return {};
  }

  // Whether the value at the current byte is null, which is then read.
  Result<bool> readNull() {
    const int c = json_.peek();
    if (c < 0) return json_.failAtEnd(json::kEofValue);
    if (c != 'n') return false;
    MORLIN_TRY(json_.readLiteral("null"));
    return true;
  }

  // A string value kept by the record.
  Result<std::string_view> readText() {
    const int c = json_.peek();
    if (c < 0) return json_.failAtEnd(json::kEofValue);
    if (c != '"') return json_.wrongType(kString);
    return json_.readString();
  }

  Result<std::optional<std::string_view>> readOptionalText() {
    const auto null = readNull();
    if (!null) return std::unexpected(null.error());
    if (*null) return std::nullopt;
    return readText();
  }

  // A content: null, or a string kept in written form.
  Result<std::optional<std::string_view>> readOptionalWritten() {
    const auto null = readNull();
    if (!null) return std::unexpected(null.error());
    if (*null) return std::nullopt;
    if (json_.peek() != '"') return json_.wrongType(kString);
    return json_.readWritten();
  }

  // null, or an array whose items `readItem` reads.
  template <class Item>
  Result<> readList(std::optional<std::vector<Item>>& list,
                    Result<Item> (RecordReader::*readItem)()) {
    const auto null = readNull();
    if (!null) return std::unexpected(null.error());
    if (*null) {
      list.reset();
      return {};
    }
    if (json_.peek() != '[') return json_.wrongType(kSequence);
    json_.advance();
    std::vector<Item> items;
    for (bool first = true;; first = false) {
      const auto follows = json_.itemFollows(first, json::kList);
      if (!follows) return std::unexpected(follows.error());
      if (!*follows) break;
      auto item = (this->*readItem)();
      if (!item) return std::unexpected(std::move(item.error()));
      items.push_back(*item);
    }
    json_.advance();
    list = std::move(items);
    return {};
  }

  // What readList of optional texts accepts, checked as strictly and kept nowhere.
  Result<> skipOptionalTexts() {
    const auto null = readNull();
    if (!null) return std::unexpected(null.error());
    if (*null) return {};
    if (json_.peek() != '[') return json_.wrongType(kSequence);
    json_.advance();
    for (bool first = true;; first = false) {
      const auto follows = json_.itemFollows(first, json::kList);
      if (!follows) return std::unexpected(follows.error());
      if (!*follows) break;
      const int c = json_.peek();
      if (c == 'n') {
        MORLIN_TRY(json_.readLiteral("null"));
      } else if (c != '"') {
        return json_.wrongType(kString);
      } else {
        MORLIN_TRY(json_.skipValue());
      }
    }
    json_.advance();
    return {};
  }

  // null, or an integer in the signed 64-bit range.
  Result<> readOffset(std::optional<std::int64_t>& offset) {
    const auto null = readNull();
    if (!null) return std::unexpected(null.error());
    if (*null) {
      offset.reset();
      return {};
    }
    if (const int c = json_.peek(); c != '-' && !json::isDigit(c)) return json_.wrongType(kI64);
    const auto number = json_.readNumber();
    if (!number) return std::unexpected(number.error());
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    switch (number->kind) {
      case Number::Kind::NonNegative:
        if (number->magnitude > kMax) {
          return json_.failAtLast(json::invalidValue(json::describe(*number), kI64));
        }
        offset = static_cast<std::int64_t>(number->magnitude);
        return {};
      case Number::Kind::Negative:
        // Two's complement wrap gives -2^63 for a magnitude of 2^63.
        offset = static_cast<std::int64_t>(std::uint64_t{0} - number->magnitude);
        return {};
      case Number::Kind::Float:
        break;
    }
    return json_.failAtLast(json::invalidType(json::describe(*number), kI64));
  }

  json::Reader json_;
  VlqMap* record_;  // the record, or the map of the section being read
  bool inSection_ = false;
  const MergeOptions& options_;
};

VlqParseError place(const Fault& fault, std::string_view text) {
  const auto offset = static_cast<std::size_t>(fault.at - text.data());
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  const std::size_t lastBreak = before.rfind('\n');
  const std::size_t lineStart = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
  return VlqParseError{fault.description,
                       1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')),
                       before.size() - lineStart + 1};
}

std::vector<std::string_view> orEmpty(
    const std::optional<std::vector<std::optional<std::string_view>>>& list) {
  std::vector<std::string_view> texts;
  if (!list) return texts;
  texts.reserve(list->size());
  for (const auto& text : *list) texts.push_back(text.value_or(std::string_view{}));
  return texts;
}

}  // namespace

namespace {
// The sources resolved against the root that was read, kept beside the
// record's other texts (its size checked by the reader).
void applySourceRoot(VlqMap& record) {
  for (VlqSection& section : record.sections) applySourceRoot(section.map);
  if (!record.sourceRoot || record.sourceRoot->empty() || !record.sources) return;
  for (std::optional<std::string_view>& source : *record.sources) {
    if (!source) continue;
    source = record.unescaped.emplace_front(resolveSourceRoot(*record.sourceRoot, *source));
  }
}

// Where each section's offset starts, as a refusal places a fault.
void placeSections(VlqMap& record, std::string_view text) {
  const char* counted = text.data();
  const char* lineStart = text.data();
  std::size_t line = 1;
  for (VlqSection& section : record.sections) {
    for (; counted < section.offsetAt; ++counted) {
      if (*counted == '\n') {
        ++line;
        lineStart = counted + 1;
      }
    }
    section.placeLine = line;
    section.placeColumn = static_cast<std::size_t>(section.offsetAt - lineStart) + 1;
    section.offsetAt = nullptr;
  }
}

std::expected<VlqMap, VlqParseError> readInto(VlqMap record, std::string_view text,
                                              const MergeOptions& options) {
  RecordReader reader(text, record, options);
  if (auto read = reader.readRecord(); !read) return std::unexpected(place(read.error(), text));
  placeSections(record, text);
  applySourceRoot(record);
  return record;
}
}  // namespace

std::expected<VlqMap, VlqParseError> parseVlqMap(std::string text) {
  return parseVlqMap(std::move(text), MergeOptions{});
}

std::expected<VlqMap, VlqParseError> parseVlqMap(std::string_view borrowed) {
  return parseVlqMap(borrowed, MergeOptions{});
}

std::expected<VlqMap, VlqParseError> parseVlqMap(std::string text, const MergeOptions& options) {
  VlqMap record;
  record.text = std::make_unique<const std::string>(std::move(text));
  const std::string_view stored = *record.text;
  return readInto(std::move(record), stored, options);
}

std::expected<VlqMap, VlqParseError> parseVlqMap(std::string_view borrowed,
                                                 const MergeOptions& options) {
  return readInto(VlqMap{}, borrowed, options);
}

VlqMapView makeVlqMapView(const VlqMap& record) {
  VlqMapView view;
  view.mappings = record.mappings;
  view.sources = orEmpty(record.sources);
  view.sourcesContent = orEmpty(record.sourcesContent);
  if (record.names) view.names = *record.names;
  return view;
}

std::string contentText(std::string_view written) {
  // A written form is a checked string body, and holds no bare quote.
  const std::string quoted = '"' + std::string(written) + '"';
  std::forward_list<std::string> decoded;
  json::Reader reader(quoted, decoded);
  const auto text = reader.readString();
  return text ? std::string(*text) : std::string();
}

sourcemap::MapResult<sourcemap::SourceMap> buildMapFromVlq(const VlqMapView& view) {
  sourcemap::SourceMap map;
  auto loaded = sourcemap::loadVlqMappings(map, view.mappings, view.sources, view.sourcesContent,
                                           view.names, 0, 0);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return map;
}

}  // namespace core
