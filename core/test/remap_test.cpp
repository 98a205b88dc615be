#include "remap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace core::remap {
namespace {

// Names and sources are written as JSON.stringify writes them, whether short
// or long: escapes where it escapes, every other byte as it is (a character
// of U+D000-U+D7FF too, which starts as a lone surrogate does).
TEST(RemapWrite, WritesTextsAsJsonStringifyDoes) {
  struct Case {
    std::string text;     // WTF-8
    std::string written;  // JSON.stringify's string body
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"a\"b", R"(a\"b)"},
      {"back\\slash", R"(back\\slash)"},
      {"\x01", R"(\u0001)"},
      {"\n", R"(\n)"},
      {"\x7f", "\x7f"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"\xED\xA0\x80", R"(\ud800)"},
      {"\xED\xBF\xBF", R"(\udfff)"},
      {std::string(63, 'x') + "\"", std::string(63, 'x') + R"(\")"},
      {std::string(64, 'x') + "\"", std::string(64, 'x') + R"(\")"},
      {std::string(64, 'x'), std::string(64, 'x')},
      {std::string(65, 'y'), std::string(65, 'y')},
      {"\"" + std::string(70, 'z'), R"(\")" + std::string(70, 'z')},
  };
  sourcemap::TreeResult result;
  std::string list;
  std::string contents;
  for (const Case& c : cases) {
    result.names.push_back(c.text);
    result.sources.push_back(c.text);
    result.sourcesContent.emplace_back();
    result.contentWritten.push_back(false);
    list += (list.empty() ? "\"" : ",\"") + c.written + "\"";
    contents += contents.empty() ? "null" : ",null";
  }
  WriteOptions options;
  const std::string file = "f\"\xED\xA0\x80";
  options.file = file;
  EXPECT_EQ(writeResultJson(result, options),
            R"({"version":3,"file":"f\"\ud800","mappings":"","names":[)" + list +
                R"(],"ignoreList":[],"sources":[)" + list + R"(],"sourcesContent":[)" + contents +
                "]}");
}

}  // namespace
}  // namespace core::remap
