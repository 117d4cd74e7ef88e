/*
 * Checks that parsed templates are filled with values of several kinds, and that texts outside the
 * supported syntax are refused with an error quoting them.
 */
#include "i18n/template.hpp"

#include <gtest/gtest.h>

namespace i18n {
namespace {

TEST(Template, FillsPlaceholders) {
  // Covers integer, text, fraction, boolean and nil values. Adjacent fields get no separator, so
  // Count 3 followed by Ratio 2.5 reads "32.5".
  const TemplateData data = {{"Count", 3},
                             {"Path", "/tmp/a b"},
                             {"Ratio", 2.5},
                             {"Flag", true},
                             {"Nothing", common::FormatArg()}};
  struct Case {
    std::string src;
    std::string expected;
  } cases[] = {
      {"Please enter a number between 1 to {{.Count}}.", "Please enter a number between 1 to 3."},
      {"{{.Path}}:{{ .Count }}{{.Ratio}}{{.Flag}}", "/tmp/a b:32.5true"},
      {"{{.Missing}} and {{.Nothing}}", "<no value> and <no value>"},
      {"no placeholder, {single} braces", "no placeholder, {single} braces"},
      {"", ""},
  };
  for (const Case& c : cases) {
    auto t = Template::Parse(c.src);
    ASSERT_FALSE(t.Err) << c.src << ": " << t.Err.Message();
    EXPECT_EQ(t.Value.Execute(data), c.expected) << c.src;
    EXPECT_EQ(t.Value.Source(), c.src);
  }
}

// The first text lacks its closing braces; the others are closed but hold something other than one
// dot and an identifier.
TEST(Template, RejectsWhatItCannotFill) {
  for (const std::string src :
       {"{{.Count", "a {{if .X}}b{{end}}", "{{.}}", "{{Count}}", "{{.A.B}}", "{{.1x}}"}) {
    auto t = Template::Parse(src);
    EXPECT_TRUE(t.Err) << src;
    EXPECT_TRUE(t.Err.Message().starts_with("template: " + src + ": ")) << t.Err.Message();
  }
}

}  // namespace
}  // namespace i18n
