// Build tool: writes the source of i18n::PluralLanguages() and
// i18n::PluralLanguageRules() from ICU's CLDR cardinal plural rules, so that
// the program chooses plural forms without ICU.
//
// ICU describes its rules in its own older syntax ("n mod 10 in 1..1, 3..3");
// they are written in CLDR's ("n % 10 = 1,3"), which the run-time evaluator
// reads. Each distinct rule set is written once; "other" is left out, as it
// holds whatever no other category takes.
#include <unicode/plurrule.h>
#include <unicode/strenum.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string Utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "i  in 0..0, 1..1 and n mod 10 not in 2..4" -> "i = 0,1 and n % 10 != 2..4".
// Throws on anything else: a new construct must fail the build, not be lost.
std::string CldrCondition(const std::string& icu_condition) {
  std::istringstream in(icu_condition);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  std::string out;
  size_t at = 0;
  auto next = [&]() -> const std::string& {
    if (at == words.size()) throw std::runtime_error("condition ends early: " + icu_condition);
    return words[at++];
  };
  while (at < words.size()) {
    const std::string operand = next();
    if (operand.size() != 1 || std::string("nivwftce").find(operand) == std::string::npos) {
      throw std::runtime_error("unknown operand \"" + operand + "\" in " + icu_condition);
    }
    out += operand;
    std::string word = next();
    if (word == "mod") {
      out += " % " + next();
      word = next();
    }
    if (word == "is") {
      word = next();
      const bool negated = word == "not";
      if (negated) word = next();
      out += (negated ? " != " : " = ") + word;
    } else {
      const bool negated = word == "not";
      if (negated) word = next();
      if (word != "in") throw std::runtime_error("unknown relation \"" + word + "\"");
      out += negated ? " != " : " = ";
      // Ranges "a..b," up to the last one, which has no comma.
      for (bool more = true; more;) {
        std::string range = next();
        more = !range.empty() && range.back() == ',';
        if (more) range.pop_back();
        const size_t dots = range.find("..");
        if (dots == std::string::npos) throw std::runtime_error("not a range: " + range);
        const std::string low = range.substr(0, dots);
        const std::string high = range.substr(dots + 2);
        out += low == high ? low : range;
        if (more) out += ",";
      }
    }
    if (at < words.size()) {
      const std::string& joiner = next();
      if (joiner != "and" && joiner != "or") throw std::runtime_error("unknown joiner " + joiner);
      out += " " + joiner + " ";
    }
  }
  return out;
}

// ICU's description ("few: ...; one: ...; other: ") in CLDR syntax, "other" left out.
std::string CldrRules(const std::string& description) {
  std::string out;
  for (const std::string& rule : Split(description, ';')) {
    const std::string trimmed = Trim(rule);
    if (trimmed.empty()) continue;
    const size_t colon = trimmed.find(':');
    if (colon == std::string::npos) throw std::runtime_error("no keyword in " + trimmed);
    const std::string keyword = trimmed.substr(0, colon);
    const std::string condition = Trim(trimmed.substr(colon + 1));
    if (keyword == "other") {
      if (!condition.empty()) throw std::runtime_error("\"other\" with a condition");
      continue;
    }
    if (condition.empty()) throw std::runtime_error("\"" + keyword + "\" without a condition");
    if (!out.empty()) out += "; ";
    out += keyword + ": " + CldrCondition(condition);
  }
  return out;
}

// ICU must read the written rules back as the rules it gave.
void CheckRoundTrip(const std::string& description, const std::string& cldr) {
  std::string expected = description;
  for (const std::string other : {"; other: ", "other: "}) {
    if (expected.ends_with(other)) {
      expected.resize(expected.size() - other.size());
      break;
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> back(
      icu::PluralRules::createRules(icu::UnicodeString::fromUTF8(cldr), status));
  if (U_FAILURE(status) || !back || Utf8(back->getRules()) != expected) {
    throw std::runtime_error("\"" + cldr + "\" does not read back as \"" + description + "\"");
  }
}

// Tag in the program's compared form: "pt_PT" -> "pt-pt".
std::string NormalTag(std::string id) {
  for (char& c : id) {
    if (c == '_') c = '-';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return id;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
    return 1;
  }
  // Tag -> rules, and the distinct rule sets in order of first use.
  std::map<std::string, size_t> languages;
  std::vector<std::string> rule_sets;
  try {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::StringEnumeration> ids(icu::PluralRules::getAvailableLocales(status));
    while (U_SUCCESS(status) && ids) {
      const char* id = ids->next(nullptr, status);
      if (!id) break;
      std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(id), status));
      if (U_FAILURE(status)) break;
      const std::string description = Utf8(rules->getRules());
      const std::string cldr = CldrRules(description);
      CheckRoundTrip(description, cldr);
      size_t index = 0;
      while (index < rule_sets.size() && rule_sets[index] != cldr) ++index;
      if (index == rule_sets.size()) rule_sets.push_back(cldr);
      languages.emplace(NormalTag(id), index);
    }
    if (U_FAILURE(status) || languages.empty()) {
      std::fprintf(stderr, "ICU lists no plural rules: %s\n", u_errorName(status));
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ICU's plural rules cannot be written: %s\n", e.what());
    return 1;
  }
  if (rule_sets.size() > 256) {
    std::fprintf(stderr, "more rule sets than an index byte holds\n");
    return 1;
  }

  const std::string out_path = argv[1];
  std::ofstream out(out_path + ".tmp");
  out << "// Generated from the plural rules of ICU " U_ICU_VERSION
         " at build time; do not edit.\n"
         "#include \"i18n/plural_languages.hpp\"\n\n"
         "namespace i18n {\n"
         "namespace {\n\n"
         "constexpr std::string_view kRuleSets[] = {\n";
  for (const std::string& rules : rule_sets) out << "    " << Quoted(rules) << ",\n";
  out << "};\n\n"
         "constexpr std::string_view kLanguages[] = {\n";
  for (const auto& [tag, rules] : languages) out << "    " << Quoted(tag) << ",\n";
  out << "};\n\n"
         "// kRuleSets index of each of kLanguages.\n"
         "constexpr unsigned char kRuleSetOf[] = {\n";
  for (const auto& [tag, rules] : languages) out << "    " << rules << ",  // " << tag << "\n";
  out << "};\n"
         "static_assert(std::size(kRuleSetOf) == std::size(kLanguages));\n\n"
         "}  // namespace\n\n"
         "std::span<const std::string_view> PluralLanguages() { return kLanguages; }\n\n"
         "std::string_view PluralLanguageRules(size_t index) {\n"
         "  return kRuleSets[kRuleSetOf[index]];\n"
         "}\n\n"
         "}  // namespace i18n\n";
  out.close();
  if (!out || std::rename((out_path + ".tmp").c_str(), out_path.c_str()) != 0) {
    std::fprintf(stderr, "cannot write %s\n", out_path.c_str());
    return 1;
  }
  return 0;
}
