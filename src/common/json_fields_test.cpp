/*
 * Runs records with field tables through the whole JSON path: Parse turns text into a document,
 * Decode fills Outer and its nested Inner from it, and Encode turns them back into text for
 * comparison. The first tests fix the layout, key matching, null handling and error messages of
 * records. The later ones mostly call Parse directly, to pin down which documents are refused and
 * which unusual numbers and escapes survive a read and a write.
 */
#include "common/json_fields.hpp"

#include <gtest/gtest.h>

#include <string>

namespace common {
namespace {

// Its first key is spelled differently from its member and is left out when empty; the other two
// are written even when empty.
struct Inner {
  std::string ID;
  std::string Name;
  bool On = false;

  // Has to be constexpr, because DecodeRecord builds its key array from it at compile time. The
  // tuple's order is the order in which keys are written and in which folded matches are tried.
  static constexpr auto Fields() {
    return std::tuple{KeyOmitEmpty("id", &Inner::ID), Key("Name", &Inner::Name),
                      Key("On", &Inner::On)};
  }
};

// Has one member for each kind of value the encoder handles: text, bool, signed, unsigned, record
// and list. The list is optional so that an absent one (null) differs from an empty one ([]).
struct Outer {
  std::string Text;
  bool Flag = false;
  int64_t Count = 0;
  uint64_t Size = 0;
  Inner Nested;
  std::optional<std::vector<Inner>> List;

  static constexpr auto Fields() {
    return std::tuple{Key("Text", &Outer::Text),     Key("Flag", &Outer::Flag),
                      Key("Count", &Outer::Count),   Key("Size", &Outer::Size),
                      Key("Nested", &Outer::Nested), Key("List", &Outer::List)};
  }
};

// Outer has no equality operator, so tests that compare whole records compare this text.
std::string Compact(const Outer& o) { return common::ToString(Encode(o)); }

TEST(JsonFields, EncodesInTableOrderWithOwnKeysAndOmissions) {
  Outer o;
  // Nested.ID is empty, so "id" is missing, while the other empty values are still written.
  EXPECT_EQ(Compact(o),
            R"({"Text":"","Flag":false,"Count":0,"Size":0,"Nested":{"Name":"","On":false},)"
            R"("List":null})");
  o.Text = "<t>";
  o.Count = -5;
  o.Size = 18446744073709551615ULL;
  o.Nested = {"g", "n", true};
  // The first item drops its empty ID; the second keeps its empty Name, since only "id" is
  // declared with KeyOmitEmpty.
  o.List = std::vector<Inner>{{"", "a", false}, {"x", "", false}};
  EXPECT_EQ(Compact(o),
            R"({"Text":"\u003ct\u003e","Flag":false,"Count":-5,"Size":18446744073709551615,)"
            R"("Nested":{"id":"g","Name":"n","On":true},)"
            R"("List":[{"Name":"a","On":false},{"id":"x","Name":"","On":false}]})");
  o.List = std::vector<Inner>{};
  EXPECT_NE(Compact(o).find(R"("List":[])"), std::string::npos);
}

TEST(JsonFields, PrettyLayoutHasTwoSpaceIndentAndNoFinalNewline) {
  Outer o;
  o.List = std::vector<Inner>{{"", "a", false}};
  auto out = Marshal(o, kPretty);
  ASSERT_FALSE(out.Err);
  EXPECT_EQ(out.Value,
            "{\n  \"Text\": \"\",\n  \"Flag\": false,\n  \"Count\": 0,\n  \"Size\": 0,\n"
            "  \"Nested\": {\n    \"Name\": \"\",\n    \"On\": false\n  },\n"
            "  \"List\": [\n    {\n      \"Name\": \"a\",\n      \"On\": false\n    }\n  ]\n}");
}

TEST(JsonFields, RoundTrips) {
  Outer o;
  o.Text = "日本\u2028";
  o.Flag = true;
  // The lowest signed value has no positive counterpart, so it would not survive a path that reads
  // the digits first and negates them in the same type.
  o.Count = INT64_MIN;
  o.Size = 7;
  o.Nested = {"g", "n", true};
  o.List = std::vector<Inner>{{"i", "a", true}};
  const auto text = Marshal(o, kPretty);
  ASSERT_FALSE(text.Err);
  Outer back;
  ASSERT_FALSE(Unmarshal(text.Value, back));
  EXPECT_EQ(Compact(back), Compact(o));
}

TEST(JsonFields, KeysMatchExactlyElseCaseInsensitively) {
  Outer o;
  // Match returns the number of keys for "Unknown", and DecodeRecord then skips the entry together
  // with everything nested in it.
  ASSERT_FALSE(Unmarshal(R"({"text":"a","FLAG":true,"nested":{"ID":"g","name":"n"},)"
                         R"("Unknown":[1,{"x":2}],"ſize":3,"cOUNT":4})",
                         o));
  EXPECT_EQ(o.Text, "a");
  EXPECT_TRUE(o.Flag);
  EXPECT_EQ(o.Nested.ID, "g");
  EXPECT_EQ(o.Nested.Name, "n");
  EXPECT_EQ(o.Size, 3u);  // the long s folds to s
  EXPECT_EQ(o.Count, 4);

  // Later keys win, whichever way they matched.
  ASSERT_FALSE(Unmarshal(R"({"Text":"exact","TEXT":"folded"})", o));
  // The document keeps its keys in written order and DecodeRecord assigns on every hit, so "TEXT"
  // overwrites what "Text" stored.
  EXPECT_EQ(o.Text, "folded");
}

TEST(JsonFields, ExactKeyIsPreferredOverAFoldedOne) {
  struct Two {
    std::string Lower, Upper;
    static constexpr auto Fields() {
      return std::tuple{Key("ab", &Two::Lower), Key("AB", &Two::Upper)};
    }
  };
  Two t;
  // Match looks through all keys for an exact hit before it tries folding. "AB" therefore reaches
  // Upper although "ab" comes first and folds to the same; with a single combined pass it would
  // land in Lower.
  ASSERT_FALSE(Unmarshal(R"({"AB":"u","Ab":"first"})", t));
  EXPECT_EQ(t.Upper, "u");
  EXPECT_EQ(t.Lower, "first");  // no exact match: the first folded field in table order
}

TEST(JsonFields, NullKeepsValuesButEmptiesLists) {
  Outer o;
  o.Text = "keep";
  o.Flag = true;
  o.Count = 9;
  o.Nested = {"g", "n", true};
  // The list starts with one element so that the reset by null can be seen.
  o.List = std::vector<Inner>{{}};
  ASSERT_FALSE(Unmarshal(R"({"Text":null,"Flag":null,"Count":null,"Nested":null,"List":null})", o));
  EXPECT_EQ(o.Text, "keep");
  EXPECT_TRUE(o.Flag);
  EXPECT_EQ(o.Count, 9);
  EXPECT_EQ(o.Nested.ID, "g");
  EXPECT_FALSE(o.List.has_value());

  // A null at the top returns from DecodeRecord before the object check, so it is no error and
  // changes nothing.
  ASSERT_FALSE(Unmarshal("null", o));
  EXPECT_EQ(o.Text, "keep");
}

TEST(JsonFields, NestedRecordsDecodeOverTheirValues) {
  Outer o;
  o.Nested = {"g", "n", true};
  // The nested record is decoded in place, so keys missing from the object keep their old values.
  // List elements differ: they are decoded into freshly made records.
  ASSERT_FALSE(Unmarshal(R"({"Nested":{"Name":"m"}})", o));
  EXPECT_EQ(o.Nested.ID, "g");
  EXPECT_EQ(o.Nested.Name, "m");
  EXPECT_TRUE(o.Nested.On);
}

TEST(JsonFields, AWrongTypeFailsButTheOtherFieldsAreTaken) {
  Outer o;
  const auto err = Unmarshal(
      R"({"Text":"a","Count":"30","Flag":true,"List":[{"Name":"x"},7,{"Name":"z"}],"Size":2})", o);
  ASSERT_TRUE(err);
  // Two values are wrong here, Count and the 7 in List. Failure::Set ignores calls after the
  // first, so only Count is reported.
  EXPECT_EQ(err.Message(), "json: cannot unmarshal string into field Count of type int64");
  EXPECT_EQ(o.Text, "a");
  EXPECT_TRUE(o.Flag);
  EXPECT_EQ(o.Size, 2u);
  ASSERT_TRUE(o.List.has_value());
  // The new list is sized from the array before its items are decoded, so a bad item keeps its
  // place and the later ones do not shift.
  ASSERT_EQ(o.List->size(), 3u);
  EXPECT_EQ((*o.List)[1].Name, "");  // the bad element stays empty
  EXPECT_EQ((*o.List)[2].Name, "z");

  // Path joins the outer and inner keys with a dot; at the top level the path is empty and the
  // message says "a value" instead.
  const auto nested = Unmarshal(R"({"Nested":{"On":"yes"}})", o);
  EXPECT_EQ(nested.Message(), "json: cannot unmarshal string into field Nested.On of type bool");
  const auto top = Unmarshal("[1]", o);
  EXPECT_EQ(top.Message(), "json: cannot unmarshal array into a value of type object");
}

TEST(JsonFields, IntegersMustBeWholeAndInRange) {
  struct Case {
    const char* doc;
    bool ok;
  };
  // The limits are tried from both sides: 9223372036854775808 is one above the int64 maximum,
  // 18446744073709551616 one above that of uint64. 30.0 and 3e2 are whole in value but arrive as
  // floats, which an integer field refuses.
  const Case cases[] = {
      {R"({"Count":30})", true},
      {R"({"Count":-9223372036854775808})", true},
      {R"({"Count":9223372036854775807})", true},
      {R"({"Count":9223372036854775808})", false},
      {R"({"Count":30.0})", false},
      {R"({"Count":3e2})", false},
      {R"({"Count":true})", false},
      {R"({"Size":18446744073709551615})", true},
      {R"({"Size":18446744073709551616})", false},
      {R"({"Size":-1})", false},
      {R"({"Size":1.5})", false},
  };
  for (const auto& c : cases) {
    Outer o;
    // An Error is true when it holds a failure, so the negation means the decode succeeded.
    EXPECT_EQ(!Unmarshal(c.doc, o), c.ok) << c.doc;
  }
}

TEST(JsonFields, ParseTakesInvalidUtf8AsReplacementAndLimitsDepth) {
  Outer o;
  // The byte \xff is never valid, and \xc3 lacks its continuation byte; each becomes a U+FFFD of
  // its own before the document is scanned.
  ASSERT_FALSE(Unmarshal("{\"Text\":\"a\xff\xc3\"}", o));
  EXPECT_EQ(o.Text, "a\uFFFD\uFFFD");

  const std::string ok_depth = std::string(10000, '[') + std::string(10000, ']');
  EXPECT_FALSE(Parse(ok_depth).Err);
  // Scan counts brackets itself and stops at level 10001, before the library sees the text.
  const std::string too_deep = std::string(10001, '[') + std::string(10001, ']');
  EXPECT_EQ(Parse(too_deep).Err.Message(), "json: exceeded max depth");
  // Brackets inside texts do not count.
  EXPECT_FALSE(Parse("\"" + std::string(20000, '[') + "\"").Err);

  // Scan lets this unfinished document pass, so the error comes from the library; Parse cuts off
  // its bracketed tag and puts "json: " in front.
  const auto broken = Parse("{\"a\":");
  ASSERT_TRUE(broken.Err);
  EXPECT_EQ(broken.Err.Message().rfind("json: ", 0), 0u);
  EXPECT_EQ(broken.Err.Message().find("[json.exception"), std::string::npos);
}

}  // namespace
}  // namespace common

namespace common {
namespace {

// What the host's reader accepts must read, and what it keeps must write back
// byte for byte through a generic object.
TEST(JsonFields, ValuesTheHostAcceptsReadAndWriteBack) {
  struct Case {
    const char* name;
    std::string doc;
    std::string written;  // compact form after a read
  };
  // Literals are tracked by their position among the numbers: in the last row 1e400 is number 3
  // counting from 0, and a miscount would put it under another key. "-0.0" is not kept as written;
  // it goes through as a float and is printed as -0.
  const Case cases[] = {
      {"lone high surrogate", R"({"a":"x\ud800y"})", "{\"a\":\"x\uFFFDy\"}"},
      {"lone low surrogate", R"({"a":"\udc00"})", "{\"a\":\"\uFFFD\"}"},
      {"high then a letter escape", R"({"a":"\ud800\u0041"})", "{\"a\":\"\uFFFDA\"}"},
      {"two highs", R"({"a":"\ud800\ud800"})", "{\"a\":\"\uFFFD\uFFFD\"}"},
      {"surrogate in a key", R"({"\udfff":1})", "{\"\uFFFD\":1}"},
      {"a real pair stays", R"({"a":"\ud83d\ude00"})", "{\"a\":\"\U0001F600\"}"},
      {"escaped backslash is no escape", R"({"a":"\\ud800"})", R"({"a":"\\ud800"})"},
      {"huge float", R"({"a":1e400})", R"({"a":1e400})"},
      {"huge negative float", R"({"a":-1.5E+999,"b":[2e308]})", R"({"a":-1.5E+999,"b":[2e308]})"},
      {"huge integer", "{\"a\":1" + std::string(400, '0') + "}",
       "{\"a\":1" + std::string(400, '0') + "}"},
      {"negative zero", R"({"a":-0,"b":[-0]})", R"({"a":-0,"b":[-0]})"},
      {"negative zero float", R"({"a":-0.0})", R"({"a":-0})"},
      {"ordinary numbers", R"({"a":1,"b":-2,"c":0.5,"d":1e400,"e":3})",
       R"({"a":1,"b":-2,"c":0.5,"d":1e400,"e":3})"},
  };
  for (const auto& c : cases) {
    auto parsed = Parse(c.doc);
    ASSERT_FALSE(parsed.Err) << c.name << ": " << parsed.Err.Message();
    EXPECT_EQ(common::ToString(parsed.Value), c.written) << c.name;
  }
}

// A "\u" escape is exactly four hexadecimal digits. Read as a surrogate,
// "\ud8" once took the closing quote along, so a file the host refuses was
// read and could be saved back changed.
TEST(JsonFields, AUnicodeEscapeIsFourHexDigits) {
  // The colon follows '9' and the at sign precedes 'A' in ASCII, so these rows catch a digit test
  // that is off by one. The literal with \x18 is split because the hex escape would otherwise
  // swallow the two zeros after it.
  const std::string refused[] = {
      R"({"k":"\ud8""abc"})",
      R"({"k":"\ud8"})",
      R"({"k":"\ud80"})",
      R"({"k":"\ud80g"})",
      R"({"k":"\ud:00"})",
      R"({"k":"\uD@00"})",
      "{\"k\":\"\\ud\x18"
      "00\"}",
      R"({"k":"\ud800\udc0g"})",
      R"({"k":"\ud800\u"})",
      R"({"\udc0":1})",
  };
  for (const auto& doc : refused) EXPECT_TRUE(Parse(doc).Err) << testing::PrintToString(doc);

  // DBFF is the last high surrogate and DFFF the last low one, so both upper ends of the ranges
  // are covered, along with uppercase digits.
  const std::pair<std::string, std::string> read[] = {
      {R"({"k":"\uD83D\uDE00"})", "{\"k\":\"\U0001F600\"}"},
      {R"({"k":"\uDBFF\u0041"})", "{\"k\":\"\uFFFDA\"}"},
      {R"({"k":"\uDFFF"})", "{\"k\":\"\uFFFD\"}"},
  };
  for (const auto& [doc, written] : read) {
    const auto parsed = Parse(doc);
    ASSERT_FALSE(parsed.Err) << doc << ": " << parsed.Err.Message();
    EXPECT_EQ(common::ToString(parsed.Value), written) << doc;
  }
}

TEST(JsonFields, KnownFieldsStillRefuseWhatTheyCannotHold) {
  struct Case {
    const char* doc;
    const char* error;  // empty: decodes
  };
  // For Count, from_chars reads "-0" as 0; for an unsigned type it accepts no minus sign, so Size
  // fails. In 1e400 it stops at the 'e', and the unread rest makes the value refused.
  const Case cases[] = {
      {R"({"Count":-0})", ""},
      {R"({"Size":-0})", "json: cannot unmarshal number -0 into field Size of type uint64"},
      {R"({"Count":1e400})", "json: cannot unmarshal number 1e400 into field Count of type int64"},
      {R"({"Text":-1e400})", "json: cannot unmarshal number -1e400 into field Text of type string"},
      {R"({"Unknown":1e400,"Text":"\ud800"})", ""},
  };
  for (const auto& c : cases) {
    Outer o;
    o.Count = 7;
    EXPECT_EQ(Unmarshal(c.doc, o).Message(), c.error) << c.doc;
  }
  Outer o;
  ASSERT_FALSE(Unmarshal(R"({"Count":-0,"Text":"\ud800"})", o));
  EXPECT_EQ(o.Count, 0);
  EXPECT_EQ(o.Text, "\uFFFD");
}

// The host refuses anything after the document, a NUL byte included; a NUL
// used to end the text early and hide the rest.
TEST(JsonFields, AnythingButBlanksAfterTheDocumentIsRefused) {
  // The explicit lengths are needed: built from a bare literal, the string would end at the first
  // NUL and the row would test something else.
  const std::string refused[] = {
      std::string("{}\0", 3),
      std::string("{\"a\":1}\0garbage", 15),
      std::string("{\"a\":1}\n\0", 9),
      std::string("{\"a\":\0}", 7),
      std::string("\0{}", 3),
      "{} x",
      "{}{}",
  };
  // PrintToString keeps NUL bytes visible in the failure message.
  for (const auto& doc : refused) EXPECT_TRUE(Parse(doc).Err) << testing::PrintToString(doc);
  EXPECT_FALSE(Parse("{}\n\t \r\n").Err);
}

}  // namespace
}  // namespace common
