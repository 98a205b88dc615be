#pragma once

#include <cstddef>

// Every size from which work goes to the pool, in one place. Below them it
// stays on the calling thread, where handing it over would cost more than
// the work.
namespace pool {

// The map library's.
inline constexpr std::size_t kDecodeBytes = std::size_t{1} << 19;       // of a mappings text
inline constexpr std::size_t kDecodePieceBytes = std::size_t{1} << 16;  // a piece of one
inline constexpr std::size_t kComposeMappings = std::size_t{1} << 15;   // of the receiver
inline constexpr std::size_t kComposeGrain = std::size_t{1} << 12;
// Of a remapping tree's root: its traces and result are made on the pool in
// ranges of kComposeGrain, each range traced and written at once.
inline constexpr std::size_t kTreeBuildMappings = std::size_t{1} << 13;
inline constexpr std::size_t kEncodeMappings = std::size_t{1} << 16;
inline constexpr std::size_t kEncodeGrain = std::size_t{1} << 15;
inline constexpr std::size_t kSortMappings = std::size_t{1} << 16;  // of a map with unsorted lines
inline constexpr std::size_t kSortGrain = 16;                       // unsorted lines
inline constexpr std::size_t kCopyBytes = std::size_t{1} << 20;     // of a text
inline constexpr std::size_t kCopyPieceBytes = std::size_t{1} << 18;

// The service layer's. A merge's input texts in all: below this both of its
// steps (reading the texts, building their maps) run on the calling thread.
inline constexpr std::size_t kMergeBytes = 256 * 1024;
// The mappings of a remapping tree in all: below this its maps are decoded
// one after another.
inline constexpr std::size_t kTreeBytes = 256 * 1024;
// A string the JSON writer measures and escapes, or copies, in pieces.
inline constexpr std::size_t kWriteTextBytes = std::size_t{1} << 20;
inline constexpr std::size_t kWritePieceBytes = std::size_t{1} << 18;

// A fresh buffer of this size or more is worth huge pages.
inline constexpr std::size_t kHugePageBytes = std::size_t{4} << 20;

}  // namespace pool
