/*
 * Pins down the one form that source paths are brought to, and that interning relies on it. A
 * table of input and expected pairs runs through normalizeSourcePath as parameterized tests; a
 * further test interns different spellings of a path and expects one shared index.
 */
#include "source_path.h"

#include <gtest/gtest.h>

#include "source_map.h"

namespace sourcemap {
namespace {

struct PathCase {
  const char* input;
  const char* expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// PathCase. It names a case by its input text.
void PrintTo(const PathCase& c, std::ostream* os) {
  *os << '"' << c.input << '"';
}

class NormalizeSourcePathTest : public testing::TestWithParam<PathCase> {};

TEST_P(NormalizeSourcePathTest, Normalizes) {
  EXPECT_EQ(normalizeSourcePath(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NormalizeSourcePathTest,
    testing::Values(PathCase{"./src/a.js", "src/a.js"}, PathCase{"src/a.js", "src/a.js"},
                    PathCase{"src//a.js", "src/a.js"}, PathCase{"src\\a.js", "src/a.js"},
                    PathCase{"file://src/a.js", "src/a.js"}, PathCase{"FILE://a.js", "a.js"},
                    PathCase{"FiLe://Src/A.js", "Src/A.js"}, PathCase{"file:/a.js", "file:/a.js"},
                    PathCase{"", ""}, PathCase{"file://", ""}, PathCase{".", ""}, PathCase{"/", ""},
                    PathCase{"custom:///./src/a.js", "custom:///./src/a.js"},
                    PathCase{"webpack://app/./x.js", "webpack://app/./x.js"},
                    PathCase{"file://C:/x/a.js", "C:/x/a.js"}, PathCase{"c:x", "c:x"},
                    PathCase{"C:/", "C:/"}, PathCase{"C:\\a", "C:/a"}, PathCase{"1:/ab", "1:/ab"},
                    PathCase{"a/./b/../c", "a/b/../c"}, PathCase{"../a.js", "../a.js"},
                    PathCase{"/home/u/a.js", "home/u/a.js"}, PathCase{"\\\\srv\\a.js", "srv/a.js"},
                    PathCase{"src/", "src"}, PathCase{"é/ü.js", "é/ü.js"}, PathCase{"src/.", "src"},
                    PathCase{".a/b./c..", ".a/b./c.."},
                    // Both separators, and ".." pieces kept, wherever the path starts.
                    PathCase{"./src//a\\b/", "src/a/b"}, PathCase{"a/../b", "a/../b"},
                    PathCase{"C:\\proj\\a.js", "C:/proj/a.js"},
                    PathCase{"//srv/./x/../y", "srv/x/../y"}));

TEST(InternSource, EqualPathsInDifferentFormsShareOneEntry) {
  SourceMap map;
  for (const char* path : {"./src/a.js", "src/a.js", "src//a.js", "src\\a.js", "file://src/a.js"}) {
    EXPECT_EQ(map.internSource(path), 0u) << path;
  }
  // These normalize to the empty text, which is an entry like any other: the first call adds it at
  // index 1, and the rest find it there.
  for (const char* path : {"", "file://", ".", "/"}) EXPECT_EQ(map.internSource(path), 1u) << path;
  EXPECT_EQ(map.sources(), (std::vector<std::string>{"src/a.js", ""}));
}

}  // namespace
}  // namespace sourcemap
