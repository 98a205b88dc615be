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

}  // namespace core
