#include "source_root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace core {
namespace {

TEST(ResolveSourceRoot, RootsArePrependedAndDotPiecesTakenOut) {
  struct Case {
    std::string root;
    std::string source;
    std::string resolved;
  };
  const std::vector<Case> cases = {
      // No root: nothing changes, not even the spelling.
      {"", "./a//b.ts", "./a//b.ts"},
      // A path root, with or without its closing '/'.
      {"lib/", "a.ts", "lib/a.ts"},
      {"lib", "a.ts", "lib/a.ts"},
      {"lib\\", "a.ts", "lib/a.ts"},
      {"./lib/", "./a.ts", "lib/a.ts"},
      {"/abs/lib/", "a.ts", "/abs/lib/a.ts"},
      {"/", "a.ts", "/a.ts"},
      // ".." takes out a piece of the root, and stays where there is none.
      {"lib/src/", "../a.ts", "lib/a.ts"},
      {"lib/", "../../a.ts", "../a.ts"},
      {"../lib/", "a.ts", "../lib/a.ts"},
      {"lib/../src/", "a.ts", "src/a.ts"},
      // An absolute source path is put after the root, as the standard
      // prepends the root to every source.
      {"lib/", "/a.ts", "lib/a.ts"},
      // A drive is no scheme.
      {"C:\\src\\", "a.ts", "C:/src/a.ts"},
      // A URL root: its path takes the dot pieces, never its host.
      {"https://example.com/src/", "a.ts", "https://example.com/src/a.ts"},
      {"https://example.com/src", "a.ts", "https://example.com/src/a.ts"},
      {"https://example.com", "a.ts", "https://example.com/a.ts"},
      {"https://example.com/src/", "../lib/./a.ts", "https://example.com/lib/a.ts"},
      {"https://example.com/src/", "../../../a.ts", "https://example.com/a.ts"},
      // The root is prepended to absolute paths too.
      {"https://example.com/src/", "/top/a.ts", "https://example.com/src/top/a.ts"},
      {"https://example.com/src/", "//cdn.example.com/a.ts",
       "https://example.com/src/cdn.example.com/a.ts"},
      {"https://example.com/src/", "a/", "https://example.com/src/a/"},
      {"https://example.com/src/", "a.ts?v=1#x", "https://example.com/src/a.ts?v=1#x"},
      {"webpack:///src/", "a.ts", "webpack:///src/a.ts"},
      {"webpack://app/", "./src/a.ts", "webpack://app/src/a.ts"},
      // A source that is a URL itself stays as it is.
      {"lib/", "https://example.com/a.ts", "https://example.com/a.ts"},
      {"https://example.com/src/", "file:///home/a.ts", "file:///home/a.ts"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveSourceRoot(c.root, c.source), c.resolved) << c.root << " + " << c.source;
  }
}

}  // namespace
}  // namespace core
