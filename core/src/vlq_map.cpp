#include "vlq_map.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "json/reader.h"
#include "record_keys.h"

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

class RecordReader {
 public:
  RecordReader(std::string_view text, VlqMap& record)
      : json_(text, record.unescaped), record_(record) {}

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
    std::array<bool, kFieldKeys.size()> seen{};
    for (bool first = true;; first = false) {
      const auto follows = json_.memberFollows(first);
      if (!follows) return std::unexpected(follows.error());
      if (!*follows) {
        if (!seen[std::to_underlying(Field::Mappings)]) {
          return json_.failHere("missing field `mappings`");
        }
        json_.advance();
        return {};
      }
      const auto index = json_.readKey(kFieldKeys);
      if (!index) return std::unexpected(index.error());
      const bool known = *index < kFieldKeys.size();
      if (known && seen[*index]) {
        return json_.failAtLast("duplicate field `" + std::string(kFieldKeys[*index]) + "`");
      }
      MORLIN_TRY(json_.readColon());
      if (!known) {
        MORLIN_TRY(json_.skipValue());
      } else {
        seen[*index] = true;
        MORLIN_TRY(readField(static_cast<Field>(*index)));
      }
    }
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
        record_.mappings = *mappings;
        return {};
      }
      case Field::Sources:
        return readList(record_.sources, &RecordReader::readOptionalText);
      case Field::SourcesContent:
        return readList(record_.sourcesContent, &RecordReader::readOptionalWritten);
      case Field::Names:
        return readList(record_.names, &RecordReader::readText);
      case Field::LineOffset:
        return readOffset(record_.lineOffset);
      case Field::ColumnOffset:
        return readOffset(record_.columnOffset);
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
  VlqMap& record_;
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
std::expected<VlqMap, VlqParseError> readInto(VlqMap record, std::string_view text) {
  RecordReader reader(text, record);
  if (auto read = reader.readRecord(); !read) return std::unexpected(place(read.error(), text));
  return record;
}
}  // namespace

std::expected<VlqMap, VlqParseError> parseVlqMap(std::string text) {
  VlqMap record;
  record.text = std::make_unique<const std::string>(std::move(text));
  const std::string_view stored = *record.text;
  return readInto(std::move(record), stored);
}

std::expected<VlqMap, VlqParseError> parseVlqMap(std::string_view borrowed) {
  return readInto(VlqMap{}, borrowed);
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
