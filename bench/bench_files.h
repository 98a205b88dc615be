#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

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

// One module's chain of the per-module sets: its directory's name and its
// maps' texts, the last build step first.
struct ModuleChain {
  std::string name;
  std::vector<std::string> texts;
};

// A per-module set (rxjs-modules): a directory per module, in name order,
// each with its maps; false when there is none or a map cannot be read.
inline bool loadModuleChains(const std::filesystem::path& root, std::vector<ModuleChain>& chains) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<fs::path> dirs;
  for (const auto& entry : fs::directory_iterator(root, error)) {
    if (entry.is_directory()) dirs.push_back(entry.path());
  }
  if (error || dirs.empty()) return false;
  std::sort(dirs.begin(), dirs.end());
  for (const fs::path& dir : dirs) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() == ".map") files.push_back(entry.path());
    }
    // "x.min.js.map" before "x.js.map": the last build step first.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
      const bool aMin = a.filename().string().find(".min.") != std::string::npos;
      const bool bMin = b.filename().string().find(".min.") != std::string::npos;
      return aMin != bMin ? aMin : a < b;
    });
    ModuleChain& chain = chains.emplace_back();
    chain.name = dir.filename().string();
    for (const fs::path& file : files) {
      if (!readFile(file, chain.texts.emplace_back())) return false;
    }
  }
  return true;
}

}  // namespace bench
