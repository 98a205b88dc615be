#include <array>
#include <string>
#include <utility>

#include "record_reader.h"
#include "record_roots.h"

// The keys read beyond the six only when a merge option asks for them: the
// sections of an index map with their offsets, the ignore lists, the root
// and the file.

namespace core {

namespace {

using json::Number;
using json::Result;
using sourcemap::Mapping;

constexpr std::array<std::string_view, 3> kSectionKeys = {keys::kOffset, keys::kMap, keys::kUrl};
constexpr std::array<std::string_view, 2> kOffsetKeys = {keys::kLine, keys::kColumn};
// The bytes of root that the sources of one map may be given in all, however
// large the map; far beyond what real maps hold (100,000 sources under a root
// of 100 bytes). A merge bounds the roots of all its texts by its input too
// (RootBudget).
constexpr std::size_t kMaxRootCopies = std::size_t{1} << 28;
// The first line a section may start on; far beyond any generated file.
constexpr std::uint32_t kMaxSectionLine = std::uint32_t{1} << 22;

}  // namespace

Result<> RecordReader::readSections() {
  std::vector<RecordSection> sections;
  const auto read = json_.readNullOrItems(
      kSequence, [&]() -> Result<> { return readSection(sections.emplace_back()); });
  if (!read) return std::unexpected(read.error());
  if (!*read) return {};
  record_->sections = std::move(sections);
  record_->indexMap = true;
  return {};
}

Result<> RecordReader::readSection(RecordSection& section) {
  if (json_.peek() != '{') return json_.wrongType(kSection);
  std::array<const char*, kSectionKeys.size()> keyAt{};
  const auto counted = [&](std::size_t index) -> Result<bool> {
    if (index != 2) return true;
    return json_.failAtLast("a section with a `url`: only sections that hold their `map` are read");
  };
  const auto member = [&](std::size_t index) -> Result<> {
    if (index == 0) {
      // The place of a refusal found when the sections are put together.
      json_.peek();
      section.offsetAt = json_.lastByte() + 1;
      return readOffsetObject(section);
    }
    if (const int c = json_.peek(); c < 0) {
      return json_.failAtEnd(json::kEofValue);
    } else if (c != '{') {
      return json_.wrongType(kRecord);
    }
    MapRecord* const outer = record_;
    record_ = &section.map;
    inSection_ = true;
    auto read = readObjectForm();
    inSection_ = false;
    record_ = outer;
    return read;
  };
  MORLIN_TRY(json_.readMembers(kSectionKeys, keyAt, counted, member));
  if (keyAt[0] == nullptr) return json_.failHere("missing field `offset`");
  if (keyAt[1] == nullptr) return json_.failHere("missing field `map`");
  json_.advance();
  return {};
}

Result<> RecordReader::readOffsetObject(RecordSection& section) {
  if (json_.peek() != '{') return json_.wrongType(kOffsetObject);
  std::array<const char*, kOffsetKeys.size()> keyAt{};
  MORLIN_TRY(json_.readMembers(kOffsetKeys, keyAt, [&](std::size_t index) -> Result<> {
    const auto value = readPosition(kPosition);
    if (!value) return std::unexpected(value.error());
    // Every line before a section is held, if empty, once the sections are
    // put together: a few bytes of offset must not ask for gigabytes.
    if (index == 0 && *value >= kMaxSectionLine) {
      return json_.failAtLast("invalid value: integer `" + std::to_string(*value) +
                              "`, expected a line below " + std::to_string(kMaxSectionLine));
    }
    (index == 0 ? section.line : section.column) = *value;
    return {};
  }));
  if (keyAt[0] == nullptr) return json_.failHere("missing field `line`");
  if (keyAt[1] == nullptr) return json_.failHere("missing field `column`");
  json_.advance();
  return {};
}

Result<std::uint32_t> RecordReader::readPosition(std::string_view expected) {
  if (const int c = json_.peek(); c < 0) {
    return json_.failAtEnd(json::kEofValue);
  } else if (c != '-' && !json::isDigit(c)) {
    return json_.wrongType(expected);
  }
  const auto number = json_.readNumber();
  if (!number) return std::unexpected(number.error());
  if (number->kind != Number::Kind::NonNegative) {
    return json_.failAtLast(json::invalidType(json::describe(*number), expected));
  }
  if (number->magnitude >= Mapping::kNone) {
    return json_.failAtLast(json::invalidValue(json::describe(*number), expected));
  }
  return static_cast<std::uint32_t>(number->magnitude);
}

Result<> RecordReader::checkRootCopies(const char* rootKey) const {
  if (!record_->sourceRoot || !record_->sources) return {};
  const std::size_t count = record_->sources->size();
  const std::size_t size = record_->sourceRoot->size();
  if (count == 0 || size <= kMaxRootCopies / count) return {};
  return json::fail(rootKey, describeRootCopies(size, count, kMaxRootCopies));
}

ExtraField RecordReader::extraField(std::size_t index) {
  return static_cast<ExtraField>(index - kFieldKeys.size());
}

bool RecordReader::wanted(ExtraField field) const {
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

Result<> RecordReader::readExtraText(std::optional<std::string_view>& text) {
  auto read = readOptionalText();
  if (!read) return std::unexpected(std::move(read.error()));
  text = *read;
  return {};
}

Result<> RecordReader::readIgnoreList(IgnoreList& list) {
  std::vector<std::uint32_t> indices;
  const auto read = json_.readNullOrItems(kSequence, [&]() -> Result<> {
    // An item follows, so the text does not end here.
    const auto index = readPosition(kIndex);
    if (!index) return std::unexpected(index.error());
    indices.push_back(*index);
    list.places.push_back(json_.lastByte());
    return {};
  });
  if (!read) return std::unexpected(read.error());
  if (*read) list.indices = std::move(indices);
  return {};
}

Result<> RecordReader::keepIgnoreList(IgnoreList& list) {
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

}  // namespace core
