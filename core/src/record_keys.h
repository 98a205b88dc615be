#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The keys of a source-map record, spelt once for the reader and the writer.

namespace core {

namespace keys {
inline constexpr std::string_view kVersion = "version";
inline constexpr std::string_view kFile = "file";
inline constexpr std::string_view kMappings = "mappings";
inline constexpr std::string_view kSources = "sources";
inline constexpr std::string_view kSourcesContent = "sourcesContent";
inline constexpr std::string_view kNames = "names";
inline constexpr std::string_view kLineOffset = "lineOffset";
inline constexpr std::string_view kColumnOffset = "columnOffset";
// Read only when an option asks for them.
inline constexpr std::string_view kSourceRoot = "sourceRoot";
inline constexpr std::string_view kIgnoreList = "ignoreList";
inline constexpr std::string_view kGoogleIgnoreList = "x_google_ignoreList";
inline constexpr std::string_view kSections = "sections";
inline constexpr std::string_view kOffset = "offset";
inline constexpr std::string_view kMap = "map";
inline constexpr std::string_view kUrl = "url";
inline constexpr std::string_view kLine = "line";
inline constexpr std::string_view kColumn = "column";
}  // namespace keys

// The six keys a record is read from, in the order of its array form.
enum class Field : std::uint8_t {
  Mappings,
  Sources,
  SourcesContent,
  Names,
  LineOffset,
  ColumnOffset
};

inline constexpr std::array<std::string_view, 6> kFieldKeys = {
    keys::kMappings, keys::kSources,    keys::kSourcesContent,
    keys::kNames,    keys::kLineOffset, keys::kColumnOffset};

// The keys read beyond the six when an option asks for them; otherwise they
// are skipped like any other key.
enum class ExtraField : std::uint8_t { File, SourceRoot, IgnoreList, GoogleIgnoreList, Sections };

// The six keys, then the extra ones: an index of 6 + k is ExtraField k.
inline constexpr std::array<std::string_view, 11> kRecordKeys = {
    keys::kMappings,   keys::kSources,          keys::kSourcesContent, keys::kNames,
    keys::kLineOffset, keys::kColumnOffset,     keys::kFile,           keys::kSourceRoot,
    keys::kIgnoreList, keys::kGoogleIgnoreList, keys::kSections};

}  // namespace core
