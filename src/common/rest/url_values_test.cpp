/*
 * Checks the escaping, encoding and merging of query parameters by exact output, error texts
 * included. MergeQuery is checked through a table of cases, which also exercises ParseQuery, as it
 * has no test of its own here.
 */
#include "common/rest/url_values.hpp"

#include <gtest/gtest.h>

namespace common::rest {
namespace {

TEST(QueryEscape, KeepsUnreservedAndEscapesTheRest) {
  EXPECT_EQ(QueryEscape("aZ09-_.~"), "aZ09-_.~");
  EXPECT_EQ(QueryEscape("a b+c&d=e/f?g#h%"), "a+b%2Bc%26d%3De%2Ff%3Fg%23h%25");
  // Escaping goes by bytes, not characters: the two UTF-8 bytes of one letter become two escapes.
  EXPECT_EQ(QueryEscape("\xc3\xa9\n"), "%C3%A9%0A");
}

TEST(QueryUnescape, DecodesAndRefusesBadEscapes) {
  EXPECT_EQ(QueryUnescape("a+b%2b%C3%A9").Value, "a b+\xc3\xa9");
  // The text ends after the percent sign, ends after one digit, has two bad digits, or has a bad
  // first digit before a good second one.
  for (const char* bad : {"%", "%4", "%zz", "a%g1"}) {
    EXPECT_TRUE(QueryUnescape(bad).Err) << bad;
  }
  EXPECT_EQ(QueryUnescape("x%zzy").Err.Message(), "invalid URL escape \"%zz\"");
}

TEST(EncodeValues, SortsNamesKeepsValueOrder) {
  // The names are given out of order, so sorting shows, and the values "2", "1" would change
  // places if they were sorted too.
  Values v{{"z", {"2", "1"}}, {"a b", {""}}, {"m", {"x y"}}};
  EXPECT_EQ(EncodeValues(v), "a+b=&m=x+y&z=2&z=1");
  EXPECT_EQ(EncodeValues({}), "");
}

TEST(MergeQuery, Cases) {
  struct Case {
    const char* name;
    std::string url;
    Values params;
    std::string want;
  };
  const Case cases[] = {
      {"no params leaves URL as given", "http://h/p?b=2&a=1", {}, "http://h/p?b=2&a=1"},
      {"empty URL stays empty", "", {{"a", {"1"}}}, ""},
      {"added to a URL without query",
       "http://h/p",
       {{"b", {"2"}}, {"a", {"1"}}},
       "http://h/p?a=1&b=2"},
      {"URL values first, then added ones",
       "http://h/p?a=url&c=3",
       {{"a", {"added"}}},
       "http://h/p?a=url&a=added&c=3"},
      {"existing query re-encoded",
       "http://h/p?q=a%20b&e",
       {{"x", {"/"}}},
       "http://h/p?e=&q=a+b&x=%2F"},
      {"fragment kept after query",
       "http://h/p?a=1#frag",
       {{"b", {"2"}}},
       "http://h/p?a=1&b=2#frag"},
      {"question mark in fragment is not a query",
       "http://h/p#f?x",
       {{"b", {"2"}}},
       "http://h/p?b=2#f?x"},
  };
  for (const auto& c : cases) {
    auto got = MergeQuery(c.url, c.params);
    // EXPECT rather than ASSERT lets the remaining cases run after a failure; `name` tells which
    // one failed.
    EXPECT_FALSE(got.Err) << c.name << ": " << got.Err.Message();
    EXPECT_EQ(got.Value, c.want) << c.name;
  }
}

TEST(MergeQuery, RefusesWhatCannotBeParsed) {
  // The parameters must not be empty here, or MergeQuery would return the URL before it looks for
  // control characters.
  auto control = MergeQuery("http://h/p\n", {{"a", {"1"}}});
  EXPECT_EQ(control.Err.Message(),
            "parse \"http://h/p\\n\": net/url: invalid control character in URL");
  auto escape = MergeQuery("http://h/p?a=%zz", {{"b", {"1"}}});
  EXPECT_EQ(escape.Err.Message(), "parse \"http://h/p?a=%zz\": invalid URL escape \"%zz\"");
}

}  // namespace
}  // namespace common::rest
