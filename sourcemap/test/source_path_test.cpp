#include "source_path.h"

#include <gtest/gtest.h>

#include "source_map.h"

namespace sourcemap {
namespace {

TEST(SplitPathComponents, DropsEmptyAndDotPiecesAndSplitsOnBothSeparators) {
  EXPECT_EQ(splitPathComponents("./src//a\\b/"), (std::vector<std::string_view>{"src", "a", "b"}));
  EXPECT_EQ(splitPathComponents("a/../b"), (std::vector<std::string_view>{"a", "..", "b"}));
  EXPECT_TRUE(splitPathComponents("/").empty());
  EXPECT_TRUE(splitPathComponents(".").empty());
  EXPECT_TRUE(splitPathComponents("").empty());
}

TEST(JoinPathComponents, JoinsWithSlashOnly) {
  const std::vector<std::string_view> pieces{"a", "b", "c"};
  EXPECT_EQ(joinPathComponents(pieces), "a/b/c");
  EXPECT_EQ(joinPathComponents({}), "");
}

struct RootCase {
  const char* path;
  const char* root;
  const char* expected;
};

void PrintTo(const RootCase& c, std::ostream* os) {
  *os << c.path << " in " << c.root;
}

class RelativeToRootTest : public testing::TestWithParam<RootCase> {};

TEST_P(RelativeToRootTest, Relates) {
  EXPECT_EQ(relativeToRoot(GetParam().path, GetParam().root), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RelativeToRootTest,
    testing::Values(RootCase{"/home/u/a.js", "", "home/u/a.js"},
                    RootCase{"C:\\proj\\a.js", "", "C:/proj/a.js"},
                    RootCase{"/home/u/proj/src/a.js", "/home/u/proj", "src/a.js"},
                    RootCase{"/home/u/lib/b.js", "/home/u/proj", "../lib/b.js"},
                    RootCase{"/home/u/proj", "/home/u/proj", ""},
                    RootCase{"/x/y", "/a/b/c", "../../../x/y"}));

struct PathCase {
  const char* input;
  const char* expected;
};

void PrintTo(const PathCase& c, std::ostream* os) {
  *os << '"' << c.input << '"';
}

class NormalizeSourcePathTest : public testing::TestWithParam<PathCase> {};

TEST_P(NormalizeSourcePathTest, Normalizes) {
  EXPECT_EQ(normalizeSourcePath(GetParam().input, ""), GetParam().expected);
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
                    PathCase{"src/", "src"}, PathCase{"é/ü.js", "é/ü.js"},
                    PathCase{"src/.", "src"}, PathCase{".a/b./c..", ".a/b./c.."}));

TEST(NormalizeSourcePath, AbsolutePathsAreMadeRelativeToTheRoot) {
  EXPECT_EQ(normalizeSourcePath("/home/u/proj/src/a.js", "/home/u/proj"), "src/a.js");
  EXPECT_EQ(normalizeSourcePath("file:///home/u/lib/b.js", "/home/u/proj"), "../lib/b.js");
  // Relative paths ignore the root.
  EXPECT_EQ(normalizeSourcePath("./a.js", "/home/u/proj"), "a.js");
}

TEST(InternSource, EqualPathsInDifferentFormsShareOneEntry) {
  SourceMap map;
  for (const char* path : {"./src/a.js", "src/a.js", "src//a.js", "src\\a.js", "file://src/a.js"}) {
    EXPECT_EQ(map.internSource(path), 0u) << path;
  }
  for (const char* path : {"", "file://", ".", "/"}) EXPECT_EQ(map.internSource(path), 1u) << path;
  EXPECT_EQ(map.sources(), (std::vector<std::string>{"src/a.js", ""}));
}

}  // namespace
}  // namespace sourcemap
