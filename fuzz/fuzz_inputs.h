#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// What the fuzz targets share: their failure, and the cutting of one input
// into several texts.
namespace fuzz {

inline void check(bool condition) {
  if (!condition) std::abort();
}

// Texts are separated by a NUL byte; at most four.
inline std::vector<std::string> cut(std::string_view input) {
  std::vector<std::string> texts;
  while (texts.size() < 3) {
    const std::size_t nul = input.find('\0');
    if (nul == std::string_view::npos) break;
    texts.emplace_back(input.substr(0, nul));
    input.remove_prefix(nul + 1);
  }
  texts.emplace_back(input);
  return texts;
}

}  // namespace fuzz
