#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Reading the benchmarks' input files.
namespace bench {

// The whole of a file into `text`; false when it cannot be read.
inline bool readFile(const std::filesystem::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  text = std::move(bytes).str();
  return true;
}

}  // namespace bench
