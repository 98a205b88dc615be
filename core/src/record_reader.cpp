#include "record_reader.h"

#include <array>
#include <limits>
#include <string>
#include <utility>

namespace core {

namespace {
using json::Number;
using json::Result;
}  // namespace

Result<> RecordReader::readRecord() {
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

Result<> RecordReader::readObjectForm() {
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
      record_->sourceRootAt = keyAt[kSourceRootKey];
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

Result<> RecordReader::readArrayForm() {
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

Result<> RecordReader::readField(Field field) {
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

Result<bool> RecordReader::readNull() {
  const int c = json_.peek();
  if (c < 0) return json_.failAtEnd(json::kEofValue);
  if (c != 'n') return false;
  MORLIN_TRY(json_.readLiteral("null"));
  return true;
}

Result<std::string_view> RecordReader::readText() {
  const int c = json_.peek();
  if (c < 0) return json_.failAtEnd(json::kEofValue);
  if (c != '"') return json_.wrongType(kString);
  return json_.readString();
}

Result<std::optional<std::string_view>> RecordReader::readOptionalText() {
  const auto null = readNull();
  if (!null) return std::unexpected(null.error());
  if (*null) return std::nullopt;
  return readText();
}

Result<std::optional<std::string_view>> RecordReader::readOptionalWritten() {
  const auto null = readNull();
  if (!null) return std::unexpected(null.error());
  if (*null) return std::nullopt;
  if (json_.peek() != '"') return json_.wrongType(kString);
  return json_.readWritten();
}

template <class Item>
Result<> RecordReader::readList(std::optional<std::vector<Item>>& list,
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

Result<> RecordReader::skipOptionalTexts() {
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

Result<> RecordReader::readOffset(std::optional<std::int64_t>& offset) {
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

}  // namespace core
