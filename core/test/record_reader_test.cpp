/*
 * Runs JSON texts through readMapRecord and compares the refusal or the record that comes back.
 * Refusals are mostly checked from tables of text, words, line and column; both numbers count from
 * 1, and columns count bytes. The tests of accepted texts look into the returned record: its
 * lists, its offsets, and whether a string view points into the record's own text or into separate
 * storage for rewritten strings. Order matters where lists are recycled, because that affects the
 * reads that follow. The last test sets an option and holds its refusals against those of plain
 * reads.
 */
#include "record_reader.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "parse_checks.h"

// The reading of the six keys, through readMapRecord: what is refused, with
// which words and where, and what is read.

namespace core {
namespace {

using namespace test;

// Prefixes whose length is easy to count from: the value after them starts at
// column 13 ("mappings") and column 20 (a skipped key "x").
const std::string kAtMappings = R"({"mappings":)";
// The required key comes first with an empty value, so a text built on this prefix cannot fail for
// a missing `mappings`, and any fault comes from what follows.
const std::string kAtSkipped = R"({"mappings":"","x":)";

// An unexpected character is reported at that character, and an early end at one past the last
// byte: `{"mappings":` has 12 bytes, so its fault is at column 13. A number out of range is placed
// at its last digit: in `{"mappings":-1e400}` the number fills columns 13 to 18. That case also
// fixes an order, since the range is refused before the number is found to be the wrong type for
// `mappings`.
TEST(ReadMapRecord, SyntaxFaultsAreDescribedAndPlaced) {
  // The text with a zero byte is built with an explicit length of 17: 14 bytes up to the `a`, the
  // zero byte, then the closing quote and brace. Without the length the string would stop at the
  // zero byte, and the case would test an unfinished string instead.
  expectRefusals({
      {"", "EOF while parsing a value", 1, 1},
      {" \n\t ", "EOF while parsing a value", 2, 3},
      {"[", "EOF while parsing a list", 1, 2},
      {"{", "EOF while parsing an object", 1, 2},
      {R"({"mappings":"")", "EOF while parsing an object", 1, 15},
      {R"({"mappings")", "EOF while parsing an object", 1, 12},
      {R"({"mappings":"",)", "EOF while parsing a value", 1, 16},
      {R"({"mappings":)", "EOF while parsing a value", 1, 13},
      {R"({"mappings":"abc)", "EOF while parsing a string", 1, 17},
      {R"({"mappings":x})", "expected value", 1, 13},
      {R"({"mappings":"","version":nul})", "expected ident", 1, 29},
      {"tru", "EOF while parsing a value", 1, 4},
      {"nulL", "expected ident", 1, 4},
      {R"({"mappings":"","sources":["a" "b"]})", "expected `,` or `]`", 1, 31},
      {R"({"mappings":"" "names":[]})", "expected `,` or `}`", 1, 16},
      {R"({"mappings" ""})", "expected `:`", 1, 13},
      {R"({mappings:""})", "key must be a string", 1, 2},
      {R"({,"mappings":""})", "key must be a string", 1, 2},
      {R"({"mappings":"",})", "trailing comma", 1, 16},
      {R"({"mappings":"","names":["a",]})", "trailing comma", 1, 29},
      {R"({"mappings":""} x)", "trailing characters", 1, 17},
      {"{\"mappings\":\"\"}\f", "trailing characters", 1, 16},
      {R"({"mappings":""}{})", "trailing characters", 1, 16},
      {R"({"mappings":"\x"})", "invalid escape", 1, 15},
      {R"({"mappings":"","version":01})", "invalid number", 1, 27},
      {R"({"mappings":"","lineOffset":1e400})", "number out of range", 1, 33},
      {R"({"mappings":-1e400})", "number out of range", 1, 18},
      {R"({"mappings":"","lineOffset":1e9999999999999999999999})", "number out of range", 1, 52},
      {"{\"mappings\":\"\xff\"}", "invalid unicode code point", 1, 14},
      {R"({"mappings":"\ud800x"})", "unexpected end of hex escape", 1, 20},
      {"{\"mappings\":\"a\tb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string", 1, 15},
      // The raw line feed still belongs to the line it ends.
      {"{\"mappings\":\"a\nb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string", 1, 15},
      {std::string("{\"mappings\":\"a\0\"}", 17),
       "control character (\\u0000-\\u001F) found while parsing a string", 1, 15},
      // A byte order mark is not whitespace.
      {"\xef\xbb\xbf{\"mappings\":\"\"}", "expected value", 1, 1},
      {"{\n  \"mappings\": \"\",\n  \"names\": [\n    1\n  ]\n}",
       "invalid type: integer `1`, expected a string", 4, 5},
      {"{\r\n\"mappings\":\"\"\r\n", "EOF while parsing an object", 3, 1},
  });
}

// The place depends on the kind of fault. A wrongly typed scalar is reported at its last byte, so
// `null` in columns 13 to 16 gives 16, while a wrongly typed array or object is reported at its
// opening bracket. A missing field is reported at the closing brace, a repeated key at its closing
// quote, and an array that is too short at its `]`.
TEST(ReadMapRecord, TypeFaultsAreDescribedAndPlaced) {
  // 9223372036854775808 and 18446744073709551615 do not fit i64 but are still described as
  // integers, with `invalid value` in place of `invalid type`. From 18446744073709551616 on, a
  // number is described as floating point instead.
  expectRefusals({
      {"{}", "missing field `mappings`", 1, 2},
      // Keys are compared case-sensitively.
      {R"({"Mappings":""})", "missing field `mappings`", 1, 15},
      {R"({"sources":[],"names":[]})", "missing field `mappings`", 1, 25},
      // A repeat is refused even after null, and at the key, before its value.
      {R"({"mappings":"","names":null,"names":[]})", "duplicate field `names`", 1, 35},
      {R"({"mappings":"","mappings":)", "duplicate field `mappings`", 1, 25},
      {R"({"mappings":"","lineOffset":null,"l\u0069neOffset":1})", "duplicate field `lineOffset`",
       1, 50},
      {"[]", "invalid length 0, expected struct VlqMap with 6 elements", 1, 2},
      {R"(["",null,null,null,null])", "invalid length 5, expected struct VlqMap with 6 elements", 1,
       24},
      {R"(["",null,null,null,null ] )", "invalid length 5, expected struct VlqMap with 6 elements",
       1, 25},
      {"null", "invalid type: null, expected struct VlqMap", 1, 4},
      {R"({"mappings":null})", "invalid type: null, expected a string", 1, 16},
      {R"({"mappings":"","names":["a",null]})", "invalid type: null, expected a string", 1, 32},
      {R"([null,null,null,null,null,null])", "invalid type: null, expected a string", 1, 5},
      {R"({"mappings":"","lineOffset":"1"})", "invalid type: string \"1\", expected i64", 1, 31},
      {R"({"mappings":"","lineOffset":1.0})", "invalid type: floating point `1.0`, expected i64", 1,
       31},
      {R"({"mappings":"","columnOffset":[]})", "invalid type: sequence, expected i64", 1, 31},
      {R"({"mappings":5})", "invalid type: integer `5`, expected a string", 1, 13},
      {R"({"mappings":[]})", "invalid type: sequence, expected a string", 1, 13},
      {R"({"mappings":"","sources":{}})", "invalid type: map, expected a sequence", 1, 26},
      {R"({"mappings":"","sources":"a.js"})", "invalid type: string \"a.js\", expected a sequence",
       1, 31},
      {R"({"mappings":"","sourcesContent":7})", "invalid type: integer `7`, expected a sequence", 1,
       33},
      {R"({"mappings":"","names":true})", "invalid type: boolean `true`, expected a sequence", 1,
       27},
      {R"({"mappings":"","sources":[true]})", "invalid type: boolean `true`, expected a string", 1,
       30},
      {R"({"mappings":"","sourcesContent":[[]]})", "invalid type: sequence, expected a string", 1,
       34},
      {R"({"mappings":"","columnOffset":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64", 1, 49},
      {R"({"mappings":"","lineOffset":18446744073709551615})",
       "invalid value: integer `18446744073709551615`, expected i64", 1, 48},
      {R"("x")", "invalid type: string \"x\", expected struct VlqMap", 1, 3},
      {"  true ", "invalid type: boolean `true`, expected struct VlqMap", 1, 6},
      // The value of a wrongly typed scalar is read before it is described.
      {R"({"mappings":tru})", "expected ident", 1, 16},
      {R"({"mappings":"","lineOffset":"\q"})", "invalid escape", 1, 31},
  });
}

// What follows the sixth value decides the words. A `]` after the comma is a trailing comma, but a
// seventh value, a `}` or an end of text after the comma counts as trailing characters. Only an
// end of text directly after the sixth value is reported as an unfinished list. With fewer values
// the ordinary list faults apply.
TEST(ReadMapRecord, ArrayFormNeedsExactlySixValues) {
  expectRefusals({
      {R"(["" ""])", "expected `,` or `]`", 1, 5},
      {R"([,""])", "expected value", 1, 2},
      {R"([""])", "invalid length 1, expected struct VlqMap with 6 elements", 1, 4},
      {R"(["")", "EOF while parsing a list", 1, 4},
      {R"(["",)", "EOF while parsing a value", 1, 5},
      {R"(["",null,null,null,null,null)", "EOF while parsing a list", 1, 29},
      {R"(["",null,null,null,null,null,])", "trailing comma", 1, 30},
      {R"(["",null,null,null,null,null,7])", "trailing characters", 1, 30},
      {R"(["",null,null,null,null,null,)", "trailing characters", 1, 30},
      {R"(["",null,null,null,null,null})", "trailing characters", 1, 29},
      {R"(["",null,null,null,null,"x"])", "invalid type: string \"x\", expected i64", 1, 27},
  });
}

TEST(ReadMapRecord, EscapesAndSurrogatesAreCheckedInEveryString) {
  // Values, keys and skipped strings alike; the rules are the unescaper's.
  expectRefusals({
      {R"({"mappings":"\ud800\u0041"})", "lone leading surrogate in hex escape", 1, 25},
      {R"({"mappings":"","sources":["\u12)", "EOF while parsing a string", 1, 32},
      {R"({"m\ud800":""})", "unexpected end of hex escape", 1, 10},
      {R"({"mappings":"","x":"\udfff"})", "lone leading surrogate in hex escape", 1, 26},
      // Contents, before and after an escape that is rewritten.
      {R"({"mappings":"","sourcesContent":["\n\ud800"]})", "unexpected end of hex escape", 1, 43},
      {R"({"mappings":"","sourcesContent":["\/\q"]})", "invalid escape", 1, 38},
  });
}

// A sequence cut short is reported at the byte where its next part was due: after the two bytes in
// columns 14 and 15, that is the quote at 16. If the text ends there instead, the end of the text
// is the fault and not the encoding. Outside a string, such bytes are merely trailing characters.
TEST(ReadMapRecord, RawBytesMustBeUtf8) {
  // Which sequences pass is the UTF-8 check's; here, that every string is checked.
  expectRefusals({
      {"{\"mappings\":\"\xe2\x82\"}", "invalid unicode code point", 1, 16},  // cut short
      {"{\"mappings\":\"\xe2\x82", "EOF while parsing a string", 1, 16},
      {"{\"mappings\":\"a\\n\xff\"}", "invalid unicode code point", 1, 17},
      {"{\"mappings\":\"\",\"x\":\"\xff\"}", "invalid unicode code point", 1, 21},
      {"{\"\xff\":1}", "invalid unicode code point", 1, 3},
      {"{\"mappings\":\"\"}\xc3\xa9", "trailing characters", 1, 16},
      {"{\"mappings\":\"\",\"sourcesContent\":[\"\\n\xff\"]}", "invalid unicode code point", 1, 37},
      {"{\"mappings\":\"\",\"sourcesContent\":[\"\\/\xff\"]}", "invalid unicode code point", 1, 37},
  });
  // The source holds one character each of two, three and four bytes, which must come through
  // unchanged.
  const MapRecord record =
      accepted("{\"mappings\":\"\",\"sources\":[\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"]}");
  // A refused text makes `accepted` record a failure and return an empty record, and the test runs
  // on. This check stops it before an absent list is dereferenced.
  ASSERT_TRUE(record.sources);
  EXPECT_EQ(record.sources->at(0), "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
}

// With the skipped value starting at column 20, `[1]]}` closes its array at 22, so the second `]`
// at 23 belongs to the enclosing object and is met with that object's words.
TEST(ReadMapRecord, TheObjectGoesOnAfterASkippedValue) {
  // The skipped value starts at column 20; how it is checked is the reader's.
  expectRefusals({
      {kAtSkipped + "1 2}", "expected `,` or `}`", 1, 22},
      {kAtSkipped + "[1]]}", "expected `,` or `}`", 1, 23},
      {kAtSkipped + "{1:2}}", "key must be a string", 1, 21},
      {kAtSkipped + "[1,", "EOF while parsing a value", 1, 23},
  });
}

// Two cases sit just past the integer limits: 18446744073709551616 is one above the largest
// unsigned 64-bit value, and -9223372036854775809 one below the smallest signed one. A number too
// small for a double is not refused, unlike one too large; it reads as zero and keeps its sign.
TEST(ReadMapRecord, NumbersBeyondTheIntegerTypesAreFloatingPoint) {
  // Floating point values are written in the shortest form that reads back as
  // the same double, in plain decimal notation, with ".0" when there is no point.
  const std::pair<std::string, std::string> cases[] = {
      {"1.0", "1.0"},
      {"0.1", "0.1"},
      {"-0.0", "-0.0"},
      {"1e20", "100000000000000000000.0"},
      {"2.5E+3", "2500.0"},
      {"1.5e-7", "0.00000015"},
      {"123456789.125", "123456789.125"},
      {"0.30000000000000004", "0.30000000000000004"},
      {"1e-400", "0.0"},
      {"-1e-400", "-0.0"},
      {"18446744073709551616", "18446744073709552000.0"},
      {"-9223372036854775809", "-9223372036854776000.0"},
  };
  for (const auto& [number, written] : cases) {
    SCOPED_TRACE(number);
    // The text before the number is 28 bytes long, so the number's last byte is at column 28 plus
    // its length: `1.0` ends at 31.
    const auto record = readMapRecord(R"({"mappings":"","lineOffset":)" + number + "}");
    // Asking a std::expected for its error while it holds a value is undefined, so an accepted
    // text has to end the test here.
    ASSERT_FALSE(record.has_value());
    EXPECT_EQ(record.error(),
              (RecordError{"invalid type: floating point `" + written + "`, expected i64", 1,
                           28 + number.size()}));
  }
  // The same words where a string is expected, for an integer too large for i64.
  expectRefusals(
      {{kAtMappings + "-18446744073709551616}",
        "invalid type: floating point `-18446744073709552000.0`, expected a string", 1, 33}});
}

TEST(ReadMapRecord, RefusedStringsAreQuotedWithEscapes) {
  // What is quoted is the decoded string.
  const std::pair<std::string, std::string> cases[] = {
      {R"("\\ \/ \n\t\r\b\f")", R"("\\ / \n\t\r\u{8}\u{c}")"},
      {R"("\u0000\u0001\u001f\u007f\"")", R"("\0\u{1}\u{1f}\u{7f}\"")"},
      {"\"\\u00e9\xc3\xa9\"", "\"\xc3\xa9\xc3\xa9\""},
  };
  for (const auto& [json, shown] : cases) {
    SCOPED_TRACE(json);
    const auto record = readMapRecord(R"({"mappings":"","sources":)" + json + "}");
    ASSERT_FALSE(record.has_value());
    EXPECT_EQ(record.error().description,
              "invalid type: string " + shown + ", expected a sequence");
  }
}

// The limit lies between 1000 and 1001 characters. 999 letters and one surrogate pair make 1000,
// so the string is quoted whole; 999 letters, a line feed and `b` make 1001, so the `b` is
// dropped. The ellipsis comes after the closing quote, which marks it as no part of the string.
TEST(ReadMapRecord, RefusedStringsAreQuotedUpToAThousandCharacters) {
  // Characters of the decoded string are counted: an escape, however long,
  // is one; the fault stays at the closing quote of the whole string.
  const std::string a999(999, 'a');
  const std::string e = "\xc3\xa9", clef = "\xf0\x9d\x84\x9e", ellipsis = "\xe2\x80\xa6";
  const std::pair<std::string, std::string> cases[] = {
      {std::string(1001, 'a'), '"' + std::string(1000, 'a') + '"' + ellipsis},
      {a999 + "\\u00e9" + e, '"' + a999 + e + '"' + ellipsis},
      {a999 + "\\ud834\\udd1e", '"' + a999 + clef + '"'},
      {a999 + "\\nb", '"' + a999 + "\\n\"" + ellipsis},
  };
  for (const auto& [body, shown] : cases) {
    // The bodies differ only from about their thousandth byte on, so the trace leaves out the
    // first 999. A body shorter than that would make substr throw.
    SCOPED_TRACE(body.substr(999));
    const std::string text = R"({"mappings":"","sources":")" + body + "\"}";
    // The text ends in a quote and a brace, so its size less one is the column of the closing
    // quote. For 1001 letters after a prefix of 26 bytes the size is 1029 and the quote is at
    // 1028.
    expectRefusals(
        {{text, "invalid type: string " + shown + ", expected a sequence", 1, text.size() - 1}});
  }
}

// The array form gives the values by position: mappings, sources, sourcesContent, names,
// lineOffset, columnOffset. In both forms a key or position set to null leaves its member absent.
TEST(ReadMapRecord, AcceptsTheRecordInBothForms) {
  const MapRecord one = accepted(R"({"mappings":"AAAA","sources":["a.js"]})");
  EXPECT_EQ(one.mappings, "AAAA");
  ASSERT_TRUE(one.sources);
  EXPECT_EQ(*one.sources, (std::vector<std::optional<std::string_view>>{"a.js"}));
  EXPECT_FALSE(one.sourcesContent);
  EXPECT_FALSE(one.names);
  EXPECT_FALSE(one.lineOffset);
  EXPECT_FALSE(one.columnOffset);

  // `version` and `file` are skipped without a fault. The two lists show a difference that must be
  // kept: null gives no list, while `[]` gives a list that is present and empty.
  const MapRecord two =
      accepted(R"({"version":3,"mappings":"","sources":null,"names":[],"file":"out.js"})");
  EXPECT_EQ(two.mappings, "");
  EXPECT_FALSE(two.sources);
  ASSERT_TRUE(two.names);
  EXPECT_TRUE(two.names->empty());

  const MapRecord array = accepted(R"(["AAAA",["a.js"],[null],null,null,null])");
  EXPECT_EQ(array.mappings, "AAAA");
  EXPECT_EQ(*array.sources, (std::vector<std::optional<std::string_view>>{"a.js"}));
  EXPECT_EQ(*array.sourcesContent, (std::vector<std::optional<std::string_view>>{std::nullopt}));
  EXPECT_FALSE(array.names);

  // Null entries keep their place in sources and sourcesContent, so later entries do not shift:
  // "b" stays at index 2. Names have no such entries, which is why that list holds plain views.
  const MapRecord full =
      accepted(R"(["A", ["a", null, "b"], ["x", null], ["n1", "n2"], -5, 9223372036854775807])");
  EXPECT_EQ(*full.sources, (std::vector<std::optional<std::string_view>>{"a", std::nullopt, "b"}));
  EXPECT_EQ(*full.sourcesContent,
            (std::vector<std::optional<std::string_view>>{"x", std::nullopt}));
  EXPECT_EQ(*full.names, (std::vector<std::string_view>{"n1", "n2"}));
  EXPECT_EQ(full.lineOffset, -5);
  EXPECT_EQ(full.columnOffset, 9223372036854775807);
}

// A record that is done with gives its lists to the records read after it:
// each of those reads as it would on its own, whatever the lists held before
// and whichever of them it has.
TEST(ReadMapRecord, RecycledListsHoldOnlyWhatTheNextTextGives) {
  const std::string texts[] = {
      R"({"mappings":"","sources":["a","b","c","d"],"sourcesContent":["1","2","3"],"names":["x","y"]})",
      R"({"mappings":"","sources":["e"],"names":null})",
      R"({"mappings":"","sourcesContent":[null,"9"],"names":[]})",
      R"({"mappings":"","sources":["f","g"],"sourcesContent":[],"names":["z"]})",
      R"({"mappings":""})",
      R"(["",["h",null],["c1","c2","c3","c4","c5"],["n1","n2","n3"],null,null])",
  };
  // Each text is read after each of the six, itself included, which makes 36 pairs. Among them a
  // list shrinks from four sources to one, grows from two contents to five, or is absent from the
  // second text although the first had it.
  for (const std::string& first : texts) {
    for (const std::string& second : texts) {
      MapRecord before = accepted(first);
      // This has to come before the read of `second`, since lists pass only to later reads. It
      // also leaves `before` without lists, as the next line checks.
      recycleRecordLists(before);
      EXPECT_FALSE(before.sources || before.sourcesContent || before.names) << first;
      const MapRecord after = accepted(second);
      const std::string alone = second;
      const MapRecord fresh = accepted(alone);
      // The entries are views into two different texts, but they compare by their characters, so
      // equal lists mean equal content and not shared storage.
      EXPECT_EQ(after.sources, fresh.sources) << first << " then " << second;
      EXPECT_EQ(after.sourcesContent, fresh.sourcesContent) << first << " then " << second;
      EXPECT_EQ(after.names, fresh.names) << first << " then " << second;
    }
  }
}

// Whitespace may stand before and after the record and around its tokens. The last `x` is 1e999: a
// skipped number may exceed the range of a double, although the same kind of number is refused as
// an offset or as `mappings`.
TEST(ReadMapRecord, AcceptsWhitespaceRepeatsAndNesting) {
  EXPECT_EQ(accepted(" \r\n\t{ \"mappings\" :\n\"A\" } \n\n ").mappings, "A");
  // Keys outside the record may repeat; null means absent; any value is skipped.
  const MapRecord record =
      accepted(R"({"x":1,"x":{"a":[[[[1,2.5e-3,-0,true,false,null,"s",{}],[]]]],"b":{}},)"
               R"("names":null,"mappings":"","sourceRoot":"/r","lineOffset":null,"x":1e999})");
  EXPECT_FALSE(record.names);
  EXPECT_FALSE(record.lineOffset);
  // Keys are matched after their escapes are resolved.
  EXPECT_EQ(accepted(R"({"m\u0061ppings":"A"})").mappings, "A");
}

// `-0` has no point or exponent and so reads as the integer 0, while `-0.0` is refused as floating
// point. The two limits are accepted here; 9223372036854775808, one above the upper limit, is
// among the type faults.
TEST(ReadMapRecord, OffsetsTakeTheWholeSignedRange) {
  const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
      {"0", 0},
      {"-5", -5},
      {"-0", 0},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"null", std::nullopt},
  };
  for (const auto& [number, value] : cases) {
    SCOPED_TRACE(number);
    const MapRecord record = accepted(R"({"mappings":"","columnOffset":)" + number + "}");
    EXPECT_EQ(record.columnOffset, value);
  }
}

// A million open arrays would take a million nested calls if each level were read by recursion,
// enough to run out of stack. The skipping must therefore not use call depth for nesting.
TEST(ReadMapRecord, ADeeplyNestedSkippedValueStillEndsTheObject) {
  constexpr std::size_t kDepth = 1'000'000;
  const std::string open(kDepth, '['), close(kDepth, ']');
  EXPECT_EQ(accepted(kAtSkipped + open + close + "}").mappings, "");
  // Without the final brace the text has 19 bytes of prefix and 2,000,000 brackets. The arrays are
  // complete, so the end falls in the outer object, at column 2,000,020.
  expectRefusals({{kAtSkipped + open + close, "EOF while parsing an object", 1, 2 * kDepth + 20}});
}

TEST(ReadMapRecord, StringsWithoutEscapesAreNotCopied) {
  MapRecord record =
      accepted(R"({"mappings":"AAAA","sources":["plain","esc\naped"],"names":["n"]})");
  const std::string& text = *record.text;
  // True only if the view lies wholly inside the bytes of the record's text, which tells a view of
  // the input from one of a decoded copy.
  const auto inText = [&](std::string_view view) {
    return view.data() >= text.data() && view.data() + view.size() <= text.data() + text.size();
  };
  EXPECT_TRUE(inText(record.mappings));
  EXPECT_TRUE(inText(*record.sources->at(0)));
  // The escape takes two bytes in the text and one when decoded, so this source cannot be a view
  // of the text and needs storage of its own.
  EXPECT_FALSE(inText(*record.sources->at(1)));
  EXPECT_TRUE(inText(record.names->at(0)));

  // The views survive a move of the record.
  const MapRecord moved = std::move(record);
  EXPECT_EQ(moved.mappings, "AAAA");
  EXPECT_EQ(moved.sources->at(0), "plain");
  EXPECT_EQ(moved.sources->at(1), "esc\naped");
}

TEST(ReadMapRecord, ManyDecodedStringsStayValid) {
  // Enough decoded names and rewritten contents of growing size to expose
  // any storage that moves.
  std::string names = R"("names":[)";
  std::string contents = R"("sourcesContent":[)";
  std::vector<std::string> expectedNames, expectedContents;
  for (int i = 0; i < 300; ++i) {
    std::string body = std::string(static_cast<std::size_t>(i), static_cast<char>('a' + i % 26));
    names += (i ? ",\"" : "\"") + body + "\\n\"";
    contents += (i ? ",\"" : "\"") + body + "\\u000A\"";
    expectedNames.push_back(body + "\n");
    expectedContents.push_back(body + "\\n");
  }
  const MapRecord record = accepted(R"({"mappings":"",)" + names + "]," + contents + "]}");
  ASSERT_EQ(record.names->size(), expectedNames.size());
  ASSERT_EQ(record.sourcesContent->size(), expectedContents.size());
  // Comparing starts only after the whole record has been read, so an early view would show the
  // damage if later strings had moved the storage it points into.
  for (std::size_t i = 0; i < expectedNames.size(); ++i) {
    EXPECT_EQ(record.names->at(i), expectedNames[i]);
    EXPECT_EQ(record.sourcesContent->at(i), expectedContents[i]);
  }
}

TEST(ReadMapRecord, ContentsAreKeptInWrittenForm) {
  // Each content with its written form and its text.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {R"(a\n\"b\"\\\t\u0001/)", R"(a\n\"b\"\\\t\u0001/)", "a\n\"b\"\\\t\x01/"},
      {R"(\/\u0041\u000a\u001F\u00e9)", "/A\\n\\u001f\xc3\xa9", "/A\n\x1f\xc3\xa9"},
      {"\xc3\xa9\\ud83d\\ude00", "\xc3\xa9\xf0\x9f\x98\x80", "\xc3\xa9\xf0\x9f\x98\x80"},
      {"", "", ""},
  };
  for (const auto& [body, written, text] : cases) {
    SCOPED_TRACE(body);
    const MapRecord record =
        accepted(R"({"mappings":"","sourcesContent":[")" + body + R"(",null]})");
    ASSERT_TRUE(record.sourcesContent);
    EXPECT_EQ(*record.sourcesContent,
              (std::vector<std::optional<std::string_view>>{written, std::nullopt}));
    // contentText resolves the escapes that remain in the written form, which gives the content's
    // real text.
    EXPECT_EQ(contentText(written), text);
    // A content already in written form is a view into the text.
    const std::string_view kept = *record.sourcesContent->at(0);
    const bool inText = kept.data() >= record.text->data() &&
                        kept.data() < record.text->data() + record.text->size();
    // An empty view has no bytes whose place could be checked, so its address says nothing about
    // copying.
    if (!body.empty()) {
      EXPECT_EQ(inText, body == written);
    }
  }
}

TEST(ReadMapRecordWithOptions, ExcludedContentsAreCheckedButNeitherDecodedNorKept) {
  const MergeOptions exclude{.excludeContent = true};
  for (const std::string text :
       {R"({"mappings":"","sources":["a"],"sourcesContent":["esc\naped","\u00e9",null]})",
        R"(["",["a"],["esc\naped\u00e9"],null,null,null])"}) {
    SCOPED_TRACE(text);
    // Without the option an escape the writer would not write is rewritten
    // into the record's storage.
    EXPECT_FALSE(acceptedWith(text, {}).unescaped.empty());
    const MapRecord record = acceptedWith(text, exclude);
    EXPECT_FALSE(record.sourcesContent.has_value());
    EXPECT_TRUE(record.unescaped.empty());
    ASSERT_TRUE(record.sources.has_value());
    EXPECT_EQ(record.sources->size(), 1u);
  }
  // A refusal inside the list is the one a read of it gives.
  const std::string prefix = R"({"mappings":"","sourcesContent":)";
  // The list is given as a number, with entries of a wrong type, with a bad escape, closed by the
  // object's brace, and without a comma. They show that leaving contents out does not loosen the
  // checks on them.
  for (const std::string contents :
       {"1", "[1]", "[\"a\",{}]", "[\"\\x\"]", "[\"a\"", "[\"a\" 1]"}) {
    SCOPED_TRACE(contents);
    // The plain read supplies the expected words and place, so this compares the two ways of
    // reading with each other and still holds if the wording changes.
    const auto read = readMapRecord(prefix + contents + "}");
    ASSERT_FALSE(read.has_value());
    expectRefusalsWith(exclude, {{prefix + contents + "}", read.error().description,
                                  read.error().line, read.error().column}});
  }
}

}  // namespace
}  // namespace core
