/*
 * Drives a Reader over short texts and checks what it returns, where it stops, and how it
 * describes and places a fault. Every Reader is given a text and a list of strings that stores
 * decoded bytes; returned strings may be views of either, so both must outlive them. Faults point
 * into the text, and the helpers turn them into offsets for comparison with tables of cases. The
 * loops for list items and object members hand control to callbacks, whose own refusals come back
 * as the result of the whole loop.
 */
#include "json/reader.h"

#include <gtest/gtest.h>

#include <array>
#include <forward_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core::json {
namespace {

struct Refusal {
  // Left empty in expected refusals of the later tables, where only the description and the offset
  // are compared.
  std::string text;
  std::string description;
  std::ptrdiff_t at;  // byte offset in the text
};

// Skips the one value the text starts with; the fault as a Refusal, if any.
std::optional<Refusal> refusalOfSkip(const std::string& text) {
  std::forward_list<std::string> decoded;
  Reader reader(text, decoded);
  const auto skipped = reader.skipValue();
  if (skipped) return std::nullopt;
  // The fault points into the caller's `text`, which is taken by reference, so both pointers of
  // the subtraction belong to one buffer.
  return Refusal{text, skipped.error().description, skipped.error().at - text.data()};
}

void expectSkipRefusals(const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.text);
    const auto refusal = refusalOfSkip(c.text);
    // A failed ASSERT returns from this helper only: the remaining cases of the table are dropped,
    // but the calling test goes on.
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->description, c.description);
    EXPECT_EQ(refusal->at, c.at);
  }
}

TEST(SkipValue, ChecksSkippedValuesStrictly) {
  // A fault is placed at the byte that cannot follow, such as the bracket at 3 in "[1,]}", or at
  // the text's length when the input runs out. What was due decides the wording: after "[1" a
  // comma or bracket may come, so the list is unfinished, while after "[1," only a value may come,
  // so a value is missing.
  expectSkipRefusals({
      {"[1,]}", "trailing comma", 3},
      {R"({"a":1,}})", "trailing comma", 7},
      {R"({"a" 1}})", "expected `:`", 5},
      {"{1:2}}", "key must be a string", 1},
      {R"({"a":1,2}})", "key must be a string", 7},
      {"[1 2]}", "expected `,` or `]`", 3},
      {R"({"a":1 "b":2}})", "expected `,` or `}`", 7},
      {"[", "EOF while parsing a list", 1},
      {"[1", "EOF while parsing a list", 2},
      {"{", "EOF while parsing an object", 1},
      {R"({"a")", "EOF while parsing an object", 4},
      {R"({"a":1)", "EOF while parsing an object", 6},
      {"[1,", "EOF while parsing a value", 3},
      {R"({"a":)", "EOF while parsing a value", 5},
      {"", "EOF while parsing a value", 0},
      // Skipped numbers and strings are checked as the number and string
      // kernels check them.
      {"-a}", "invalid number", 1},
      {"1E", "EOF while parsing a value", 2},
      {".5}", "expected value", 0},
      {"+1}", "expected value", 0},
      {R"("\q"})", "invalid escape", 2},
      {R"({"\ud800":1})", "unexpected end of hex escape", 8},
      {"tx}", "expected ident", 1},
      {"fals", "EOF while parsing a value", 4},
      {"]}", "expected value", 0},
      {"}", "expected value", 0},
  });
}

TEST(SkipValue, StopsRightAfterTheValue) {
  const std::string values[] = {
      "null",
      "true",
      "false",
      "-0.5e+3",
      R"("s\"\u00e9")",
      "[]",
      "{}",
      "[[],{}]",
      R"({"a":[1,{"b":null}],"c":"d"})",
      R"([1,2.5e-3,-0,true,false,null,"s",{}])",
  };
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    // The blanks on both sides show that whitespace before a value is accepted and that whitespace
    // after it does not hide the comma from peek.
    const std::string text = " " + value + " ,x";
    std::forward_list<std::string> decoded;
    Reader reader(text, decoded);
    ASSERT_TRUE(reader.skipValue());
    EXPECT_EQ(reader.peek(), ',');
    EXPECT_TRUE(decoded.empty());  // checked, never stored
  }
}

TEST(SkipValue, NestingOfAnyDepthWithoutRecursion) {
  // Deep enough that one stack frame per level would be likely to overflow the call stack. In the
  // last malformed text only 999,999 of the million lists are closed, so the brace at offset
  // 1,999,999 meets the outermost list still open.
  constexpr std::size_t kDepth = 1'000'000;
  const std::string open(kDepth, '['), close(kDepth, ']');
  std::string objects;
  for (std::size_t i = 0; i < kDepth; ++i) objects += R"({"a":)";
  // Lists alone, lists around a number, and objects around an empty list, so that both kinds of
  // bracket are tracked at full depth.
  for (const std::string& text :
       {open + close, open + "1" + close, objects + "[]" + std::string(kDepth, '}')}) {
    EXPECT_FALSE(refusalOfSkip(text).has_value());
  }
  // Malformed at the bottom: "tru" then a bracket where the 'e' should be.
  expectSkipRefusals({
      {open + "tru" + close, "expected ident", kDepth + 3},
      {open + close.substr(1) + "}", "expected `,` or `]`", 2 * kDepth - 1},
  });
}

TEST(ReadKey, MatchesAfterDecodingAndKeepsNoDecodedKey) {
  const std::string_view keys[] = {"alpha", "beta"};
  // The result is the index of the matching key, or the number of keys, here 2, when none matches.
  // "Alpha" differs in case, and the escape in the last text decodes to a newline that no key has.
  const std::pair<std::string, std::size_t> cases[] = {
      {R"("beta")", 1}, {R"("\u0061lpha")", 0}, {R"("Alpha")", 2}, {R"("be\nta")", 2}};
  for (const auto& [text, index] : cases) {
    SCOPED_TRACE(text);
    std::forward_list<std::string> decoded;
    Reader reader(text, decoded);
    EXPECT_EQ(reader.readKey(keys), index);
    // The list may hold a string that was used for decoding, so each string is checked for being
    // empty, not the list.
    for (const std::string& arena : decoded) EXPECT_TRUE(arena.empty());
  }
}

TEST(ReadString, PlainStringsAreViewsOfTheTextDecodedOnesAreKept) {
  const std::string text = R"(["plain", "esc\naped", "again\t"])";
  std::forward_list<std::string> decoded;
  Reader reader(text, decoded);
  ASSERT_EQ(reader.peek(), '[');
  // itemFollows works from inside the list, so the opening bracket is passed by hand.
  reader.advance();
  std::vector<std::string_view> strings;
  // The flag tells itemFollows whether a comma is due: none before the first item, one before each
  // later item. It yields false at the closing bracket, which ends the loop.
  for (bool first = true;; first = false) {
    const auto follows = reader.itemFollows(first, kList);
    ASSERT_TRUE(follows.has_value());
    if (!*follows) break;
    const auto string = reader.readString();
    ASSERT_TRUE(string.has_value());
    // The views are kept while later strings are decoded, so a store that moved its bytes would
    // break the earlier ones.
    strings.push_back(*string);
  }
  EXPECT_EQ(strings, (std::vector<std::string_view>{"plain", "esc\naped", "again\t"}));
  // Offset 2 is just past the bracket and the opening quote.
  EXPECT_EQ(strings[0].data(), text.data() + 2);
  // Both decoded strings share one store, which did not move when the second came.
  ASSERT_EQ(std::distance(decoded.begin(), decoded.end()), 1);
  // The decoded strings lie end to end with no separator, 8 bytes and then 6; only the views know
  // where each one ends.
  EXPECT_EQ(decoded.front(), "esc\napedagain\t");
  EXPECT_EQ(strings[1].data(), decoded.front().data());
}

TEST(ReadWritten, StringsInWrittenFormAreViewsOfTheTextOthersAreRewritten) {
  // Decoded and rewritten strings share the one store.
  const std::string text = R"(["esc\n\"aped", "a\/b", "c\td", "\u0041\t"])";
  std::forward_list<std::string> decoded;
  Reader reader(text, decoded);
  ASSERT_EQ(reader.peek(), '[');
  reader.advance();
  std::vector<std::string_view> strings;
  for (std::size_t i = 0;; ++i) {
    const auto follows = reader.itemFollows(i == 0, kList);
    ASSERT_TRUE(follows.has_value());
    if (!*follows) break;
    // Item 2 is decoded while the others are read in written form, which mixes both kinds of
    // result in the store.
    const auto string = i == 2 ? reader.readString() : reader.readWritten();
    ASSERT_TRUE(string.has_value());
    strings.push_back(*string);
  }
  // The first item keeps its backslashes, as the writer would write them the same way. The slash
  // loses its escape, item 2 holds a real tab, and the last becomes an A followed by a backslash
  // and a t.
  EXPECT_EQ(strings, (std::vector<std::string_view>{R"(esc\n\"aped)", "a/b", "c\td", R"(A\t)"}));
  EXPECT_EQ(strings[0].data(), text.data() + 2);
  ASSERT_EQ(std::distance(decoded.begin(), decoded.end()), 1);
  // Three bytes from each of the last three items, in reading order; the first item adds nothing,
  // being a view of the text.
  EXPECT_EQ(decoded.front(), "a/bc\tdA\\t");
  EXPECT_EQ(strings[1].data(), decoded.front().data());
}

TEST(WrongType, NamesWhatWasFoundAndPlacesItsLastByte) {
  const std::pair<std::string, Refusal> cases[] = {
      {"null", {"", "invalid type: null, expected X", 3}},
      {"true,", {"", "invalid type: boolean `true`, expected X", 3}},
      {R"("a\nb" )", {"", "invalid type: string \"a\\nb\", expected X", 5}},
      {"-12 ", {"", "invalid type: integer `-12`, expected X", 2}},
      {"2.50", {"", "invalid type: floating point `2.5`, expected X", 3}},
      {"[1", {"", "invalid type: sequence, expected X", 0}},
      {"{", {"", "invalid type: map, expected X", 0}},
      {"nul", {"", "EOF while parsing a value", 3}},
      {"x", {"", "expected value", 0}},
  };
  // A scalar is read in full to find its last byte: the string with an escape takes 6 bytes in the
  // text, so its fault is at 5. A list or object is named from its opening bracket alone, at 0,
  // even if it is never closed. A scalar that is itself malformed gives its own fault instead, as
  // "nul" does.
  for (const auto& [text, refusal] : cases) {
    SCOPED_TRACE(text);
    std::forward_list<std::string> decoded;
    Reader reader(text, decoded);
    reader.peek();
    const Fault fault = reader.wrongType("X").error();
    // Numbers are described by value, not by their text: 2.50 appears as 2.5, though the offset
    // still counts all four bytes.
    EXPECT_EQ(fault.description, refusal.description);
    EXPECT_EQ(fault.at - text.data(), refusal.at);
  }
}

// What a loop read: the strings of its items or members, or its refusal.
struct Read {
  std::string text;
  std::vector<std::string> values;  // "-" for null, where a list is read
  std::optional<Refusal> refusal = std::nullopt;
};

// Reads a string value into `values`, as a step of a loop.
Result<> readStringInto(Reader& reader, std::vector<std::string>& values) {
  // peek leaves the quote in place, and readString then starts from it.
  if (reader.peek() != '"') return reader.wrongType("a string");
  const auto value = reader.readString();
  if (!value) return std::unexpected(value.error());
  // Copied, since the view may lie in the list of decoded strings, which the callers destroy
  // before the values are compared.
  values.emplace_back(*value);
  return {};
}

// Each item is a string, read in the item's own step.
Read readStringItems(const std::string& text) {
  std::forward_list<std::string> decoded;
  Reader reader(text, decoded);
  Read read{text, {}};
  // Three outcomes are told apart: a fault, false for null, and true for a list read to its end.
  // The step runs once per item and must consume it, since the loop next looks for a comma or the
  // closing bracket.
  const auto items = reader.readNullOrItems(
      "a list of strings", [&]() -> Result<> { return readStringInto(reader, read.values); });
  if (!items) {
    read.refusal = Refusal{text, items.error().description, items.error().at - text.data()};
  } else if (!*items) {
    read.values.emplace_back("-");
  } else if (reader.peek() >= 0) {
    // peek is negative at the end of the text, so any byte value here means that something was
    // left unread.
    ADD_FAILURE() << "not past the list: " << text;
  }
  return read;
}

void expectReads(const std::vector<Read>& cases, Read (*reading)(const std::string&)) {
  for (const Read& c : cases) {
    SCOPED_TRACE(c.text);
    const Read read = reading(c.text);
    // Compared for refused texts too: items read before the fault stay, so a list refused at its
    // trailing comma still gives "a".
    EXPECT_EQ(read.values, c.values);
    ASSERT_EQ(read.refusal.has_value(), c.refusal.has_value());
    if (!c.refusal) continue;
    EXPECT_EQ(read.refusal->description, c.refusal->description);
    EXPECT_EQ(read.refusal->at, c.refusal->at);
  }
}

TEST(ReadNullOrItems, ReadsNullOrEachItemAndRefusesTheRest) {
  // An item's refusal keeps its own wording and place: in the last text the 1 stands at offset 5
  // and is named there, and "b" is never reached.
  expectReads(
      {
          {"null", {"-"}},
          {"[]", {}},
          {R"( [ "a" , "b\n" ] )", {"a", "b\n"}},
          {"", {}, Refusal{"", "EOF while parsing a value", 0}},
          {"nul", {}, Refusal{"", "EOF while parsing a value", 3}},
          {"{}", {}, Refusal{"", "invalid type: map, expected a list of strings", 0}},
          {R"("x")", {}, Refusal{"", "invalid type: string \"x\", expected a list of strings", 2}},
          {"[", {}, Refusal{"", "EOF while parsing a list", 1}},
          {R"(["a",])", {"a"}, Refusal{"", "trailing comma", 5}},
          {R"(["a" "b"])", {"a"}, Refusal{"", "expected `,` or `]`", 5}},
          // An item's own refusal ends the list.
          {R"(["a",1,"b"])", {"a"}, Refusal{"", "invalid type: integer `1`, expected a string", 5}},
      },
      readStringItems);
}

// Keys "a" (a string, read), "b" (not counted: skipped, may repeat) and "c"
// (refused where it is read), and any other key, skipped.
Read readMembersOf(const std::string& text) {
  static constexpr std::array<std::string_view, 3> kKeys = {"a", "b", "c"};
  std::forward_list<std::string> decoded;
  Reader reader(text, decoded);
  Read read{text, {}};
  // One entry for each key, at the same index. It stays null unless the key is counted, and then
  // points at the key's closing quote.
  std::array<const char*, 3> places{};
  reader.peek();
  const auto members = reader.readMembers(
      kKeys, places,
      [&](std::size_t index) -> Result<bool> {
        // The key has just been read, so the last byte is its closing quote: offset 3 in {"c":1}.
        if (index == 2) return reader.failAtLast("no `c` here");
        // True has the value read by the second callback and a repeat of the key refused; false
        // has the value skipped and leaves repeats alone.
        return index == 0;
      },
      [&](std::size_t index) -> Result<> {
        // "b" answered false and "c" failed above, so only the index of "a" can arrive here.
        EXPECT_EQ(index, 0u);
        return readStringInto(reader, read.values);
      });
  if (!members) {
    read.refusal = Refusal{text, members.error().description, members.error().at - text.data()};
    return read;
  }
  // The closing brace is left next; the key's closing quote is kept.
  EXPECT_EQ(reader.peek(), '}');
  EXPECT_EQ(places[1], nullptr);
  EXPECT_EQ(places[2], nullptr);
  // In the second case the outer "a" has its closing quote at 24; the "a" at 13 lies inside the
  // skipped value of "z" and does not count as a repeat.
  if (places[0] != nullptr)
    read.values.push_back("a at " + std::to_string(places[0] - text.data()));
  return read;
}

TEST(ReadMembers, ReadsTheCountedKeysOnceAndSkipsTheRest) {
  // The escaped key in the third text decodes to "a", so the plain "a" after it is the repeat,
  // with its closing quote at 16. In the text with "b" the brace at 8 cannot close the list, so it
  // is a missing value and not a trailing comma.
  expectReads(
      {
          {"{}", {}},
          {R"({ "z" : [1,{"a":2}] , "a":"x","b":1,"b":{}})", {"x", "a at 24"}},
          // Keys are compared decoded; a repeat is refused at its closing quote.
          {R"({"\u0061":"x","a":"y"})", {"x"}, Refusal{"", "duplicate field `a`", 16}},
          {R"({"c":1})", {}, Refusal{"", "no `c` here", 3}},
          {R"({"a":1})", {}, Refusal{"", "invalid type: integer `1`, expected a string", 5}},
          {R"({"a" "x"})", {}, Refusal{"", "expected `:`", 5}},
          {R"({"a":"x",})", {"x"}, Refusal{"", "trailing comma", 9}},
          {R"({"a":"x" "b":1})", {"x"}, Refusal{"", "expected `,` or `}`", 9}},
          {"{1:2}", {}, Refusal{"", "key must be a string", 1}},
          {R"({"b":[1,})", {}, Refusal{"", "expected value", 8}},
          {R"({"a":"x")", {"x"}, Refusal{"", "EOF while parsing an object", 8}},
      },
      readMembersOf);
}

}  // namespace
}  // namespace core::json
