/*
 * Pins the writer's exact output for escapes, numbers, layouts, key order, failures and extreme
 * depth. The string cases call AppendString directly, while the others go through ToString or
 * Write.
 */
#include "common/json_write.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace common {
namespace {

using Json = nlohmann::ordered_json;

TEST(JsonWrite, EscapesLikeTheHost) {
  const std::pair<std::string, const char*> cases[] = {
      {"<a>&", R"("\u003ca\u003e\u0026")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\n\r\t\b\f\x01\x1f", R"("\n\r\t\u0008\u000c\u0001\u001f")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"é日本", "\"é日本\""},
      {"bad\xff\xc3", R"("bad\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // an encoded surrogate is not UTF-8
      {"/", R"("/")"},
  };
  for (const auto& [in, want] : cases) {
    std::string out;
    AppendString(out, in);
    EXPECT_EQ(out, want);
  }
}

TEST(JsonWrite, NumbersLikeTheHost) {
  // The pairs 1e20 and 1e21, and 0.000001 and 1e-7, sit on either side of the two switches between
  // decimal and exponent form.
  const std::pair<Json, const char*> cases[] = {
      {Json(30), "30"},
      {Json(-1), "-1"},
      {Json(18446744073709551615ULL), "18446744073709551615"},
      {Json(3.0), "3"},
      {Json(0.5), "0.5"},
      {Json(1e21), "1e+21"},
      {Json(1e20), "100000000000000000000"},
      {Json(1e-7), "1e-7"},
      {Json(0.000001), "0.000001"},
      {Json(-0.0), "-0"},
      {Json(1.5e-300), "1.5e-300"},
      {Json(12345678901234567890.0), "12345678901234567000"},
      {Json(0.1 + 0.2), "0.30000000000000004"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ToString(in), want);
}

TEST(JsonWrite, CompactAndPrettyLayouts) {
  // "b" goes in before "a", so the stored and sorted layouts must differ.
  Json doc = Json::object();
  doc["b"] = 1;
  doc["a"] = Json::array({1, "x"});
  doc["e"] = Json::object();
  doc["l"] = Json::array();
  doc["n"] = nullptr;
  EXPECT_EQ(ToString(doc), R"({"b":1,"a":[1,"x"],"e":{},"l":[],"n":null})");
  EXPECT_EQ(ToString(doc, {.Pretty = true, .KeyOrder = KeyOrder::kSorted}),
            "{\n  \"a\": [\n    1,\n    \"x\"\n  ],\n  \"b\": 1,\n  \"e\": {},\n  \"l\": [],\n"
            "  \"n\": null\n}");
}

TEST(JsonWrite, SortedOrderIsByBytesAtEveryLevel) {
  Json doc = Json::object();
  doc["b"] = Json::object({{"z", 1}, {"Z", 2}});
  doc["B"] = true;
  doc["é"] = false;
  doc["a"] = false;
  EXPECT_EQ(ToString(doc, {.KeyOrder = KeyOrder::kSorted}),
            R"({"B":true,"a":false,"b":{"Z":2,"z":1},"é":false})");
}

TEST(JsonWrite, NonFiniteNumbersFail) {
  // The NaN follows a valid 1, so the failure comes after part of the text has been produced, and
  // `out` must still be untouched.
  const Json nested = {{"a", Json::array({1, std::numeric_limits<double>::quiet_NaN()})}};
  for (const Json& doc : {Json(std::numeric_limits<double>::infinity()), nested}) {
    std::string out = "kept";
    auto err = Write(doc, {}, &out);
    EXPECT_TRUE(err);
    EXPECT_EQ(out, "kept");
  }
}

// Far deeper than the readers allow, and than a stack frame per level fits.
TEST(JsonWrite, DeepNestingIsWrittenWithoutRecursion) {
  constexpr int kDepth = 100000;
  Json doc = 1;
  // Builds from the inside out, objects at even i and arrays at odd i. Each level is moved in,
  // since a copy would duplicate the whole tree so far at every step.
  for (int i = 0; i < kDepth; ++i) {
    Json outer = i % 2 ? Json::array() : Json::object();
    if (i % 2) {
      outer.push_back(std::move(doc));
      // A member after the nested value makes the writer come back to the array and carry on at
      // the right index.
      outer.push_back(2);
    } else {
      outer["k"] = std::move(doc);
    }
    doc = std::move(outer);
  }
  std::string want;
  // The outermost level has the highest i, so openings count down and closings count up. A depth
  // of 2 would give [{"k":1},2].
  for (int i = kDepth - 1; i >= 0; --i) want += i % 2 ? "[" : "{\"k\":";
  want += "1";
  for (int i = 0; i < kDepth; ++i) want += i % 2 ? ",2]" : "}";
  EXPECT_EQ(ToString(doc), want);
}

}  // namespace
}  // namespace common
