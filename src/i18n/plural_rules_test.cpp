#include "i18n/plural_rules.hpp"

#include <gtest/gtest.h>

#include <string>

#include "i18n/plural_languages.hpp"

namespace i18n {
namespace {

TEST(PluralOperandsOf, ReadsEveryOperandOfADecimalText) {
  struct Case {
    std::string text;
    double n;
    uint64_t i;
    int v, w;
    uint64_t f, t;
  } cases[] = {
      {"0", 0, 0, 0, 0, 0, 0},
      {"1", 1, 1, 0, 0, 0, 0},
      {"-21", 21, 21, 0, 0, 0, 0},
      {"1.0", 1, 1, 1, 0, 0, 0},
      {"1.50", 1.5, 1, 2, 1, 50, 5},
      {"-0.05", 0.05, 0, 2, 2, 5, 5},
      {"2.100", 2.1, 2, 3, 1, 100, 1},
      {"007.010", 7.01, 7, 3, 2, 10, 1},
      {"-0", 0, 0, 0, 0, 0, 0},
      // Only the last 18 integer digits are kept, as in ICU; n is the nearest double.
      {"1234567890123456789012", 1234567890123456789012.0, 567890123456789012, 0, 0, 0, 0},
      {"18446744073709551615", 18446744073709551615.0, 446744073709551615, 0, 0, 0, 0},
      // Fraction digits stop once their number passes 10^18: 19 digits here.
      {"0.12345678901234567890", 0.1234567890123456789, 0, 20, 19, 1234567890123456789,
       1234567890123456789},
      {"0.10000000000000000000001", 0.1, 0, 23, 23, 10000000000000000000u, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto operands = PluralOperandsOf(c.text);
    ASSERT_TRUE(operands);
    EXPECT_EQ(operands->n, c.n);
    EXPECT_EQ(operands->i, c.i);
    EXPECT_EQ(operands->v, c.v);
    EXPECT_EQ(operands->w, c.w);
    EXPECT_EQ(operands->f, c.f);
    EXPECT_EQ(operands->t, c.t);
  }
}

TEST(PluralOperandsOf, RejectsTextsThatAreNoPlainDecimal) {
  for (const std::string text :
       {"", "-", "+1", "1.", ".5", "-.5", "1e3", " 1", "1 ", "1,5", "--1", "1.2.3", "0x10", "½"}) {
    EXPECT_FALSE(PluralOperandsOf(text)) << "\"" << text << "\"";
  }
}

std::optional<std::string_view> Select(std::string_view rules, const std::string& decimal) {
  const auto operands = PluralOperandsOf(decimal);
  EXPECT_TRUE(operands) << decimal;
  return SelectPluralCategory(rules, operands.value_or(PluralOperands{}));
}

TEST(SelectPluralCategory, FollowsTheRuleSyntax) {
  struct Case {
    std::string rules;
    std::string count;
    std::string expected;
  } cases[] = {
      // No rules, or none that holds: "other".
      {"", "1", "other"},
      {"one: n = 1", "2", "other"},
      // Only whole values lie in a list; "!=" is the plain negation.
      {"one: n = 1", "1", "one"},
      {"one: n = 1", "1.0", "one"},
      {"one: n = 1", "1.5", "other"},
      {"one: n != 1", "1.5", "one"},
      {"one: n != 1", "1.0", "other"},
      {"one: n = 0..1", "0.5", "other"},
      // The divisor applies to whole values only.
      {"one: n % 10 = 1", "21", "one"},
      {"one: n % 10 = 1", "21.0", "one"},
      {"one: n % 10 = 1", "1.5", "other"},
      {"one: n % 10 != 1", "1.5", "one"},
      // Lists of values and ranges, both ends included.
      {"few: n = 2..4,7,10..12", "2", "few"},
      {"few: n = 2..4,7,10..12", "4", "few"},
      {"few: n = 2..4,7,10..12", "7", "few"},
      {"few: n = 2..4,7,10..12", "12", "few"},
      {"few: n = 2..4,7,10..12", "5", "other"},
      {"few: n = 2..4,7,10..12", "13", "other"},
      {"few: n != 2..4,7", "7", "other"},
      {"few: n != 2..4,7", "5", "few"},
      // "and" binds closer than "or".
      {"one: n = 1 or n = 2 and v = 1", "1", "one"},
      {"one: n = 1 or n = 2 and v = 1", "2", "other"},
      {"one: n = 1 or n = 2 and v = 1", "2.0", "one"},
      {"one: v = 0 and n = 1 or n = 2", "2.0", "one"},
      // Every operand.
      {"one: i = 3", "3.75", "one"},
      {"one: v = 2", "3.75", "one"},
      {"one: w = 1", "3.50", "one"},
      {"one: f = 50", "3.50", "one"},
      {"one: t = 5", "3.50", "one"},
      {"one: f % 10 = 1 and f % 100 != 11", "0.21", "one"},
      {"one: c = 0 and e = 0", "7", "one"},
      {"many: e != 0..5", "1000000", "other"},
      // The first category whose condition holds; an empty condition always holds.
      {"one: n = 1; two: n = 1..2", "1", "one"},
      {"one: n = 1; two: n = 1..2", "2", "two"},
      {"many: ; one: n = 1", "1", "many"},
      {"one: n = 1; other: ", "1", "one"},
      // Blanks are free between tokens.
      {"one:n=1..2,5;two :  n  %  10  =  3", "13", "two"},
      {"one:n=1..2,5;two :  n  %  10  =  3", "5", "one"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Select(c.rules, c.count), c.expected) << "\"" << c.rules << "\" for " << c.count;
  }
}

TEST(SelectPluralCategory, RejectsRulesOutsideTheSyntax) {
  for (const std::string rules : {
           "one n = 1",                  // no colon
           "One: n = 1",                 // keywords are lower case
           "lots: n = 1",                // not a category
           "one: x = 1",                 // no such operand
           "one: nn = 1",                //
           "one: n == 1",                //
           "one: n in 1",                // the older syntax
           "one: n mod 10 = 1",          //
           "one: n =",                   // no value
           "one: n = 1,",                //
           "one: n = 1..",               //
           "one: n = 2..1",              // an empty range
           "one: n = -1",                //
           "one: n = 1.5",               // values are whole
           "one: n % 0 = 1",             // no divisor
           "one: n = 1 and",             // no second relation
           "one: n = 1 or or n = 2",     //
           "one: n = 1;",                // no rule after the ";"
           "one: n = 1 two: n = 2",      // no ";" between rules
           "one: n = 1 @integer 1",      // samples are not read
           "one: n = 1234567890123456",  // beyond what a double holds exactly
       }) {
    EXPECT_FALSE(Select(rules, "1")) << "\"" << rules << "\"";
  }
}

TEST(SelectPluralCategory, ReadsEveryCarriedRuleSet) {
  const auto languages = PluralLanguages();
  ASSERT_GT(languages.size(), 100u);
  for (size_t index = 0; index < languages.size(); ++index) {
    const std::string_view rules = PluralLanguageRules(index);
    EXPECT_TRUE(Select(rules, "1")) << languages[index] << ": " << rules;
    EXPECT_EQ(rules.find('@'), std::string_view::npos) << "samples in " << rules;
    EXPECT_EQ(rules.find("other"), std::string_view::npos) << "\"other\" in " << rules;
  }
}

}  // namespace
}  // namespace i18n
