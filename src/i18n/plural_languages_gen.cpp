// Build tool: writes the source of i18n::PluralLanguages() from ICU's table
// of locales with plural rules.
#include <unicode/plurrule.h>
#include <unicode/strenum.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
    return 1;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::StringEnumeration> ids(icu::PluralRules::getAvailableLocales(status));
  std::set<std::string> languages;
  int32_t length = 0;
  while (U_SUCCESS(status) && ids) {
    const char* id = ids->next(&length, status);
    if (!id) break;
    std::string tag(id, static_cast<size_t>(length));
    for (char& c : tag) {
      if (c == '_') c = '-';
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    languages.insert(tag);
  }
  if (U_FAILURE(status) || languages.empty()) {
    std::fprintf(stderr, "ICU lists no plural rules: %s\n", u_errorName(status));
    return 1;
  }
  const std::string out_path = argv[1];
  std::ofstream out(out_path + ".tmp");
  out << "// Generated from ICU's plural rules at build time; do not edit.\n"
         "#include \"i18n/plural_languages.hpp\"\n\n"
         "namespace i18n {\n"
         "namespace {\n"
         "constexpr std::string_view kLanguages[] = {\n";
  for (const std::string& tag : languages) out << "    \"" << tag << "\",\n";
  out << "};\n"
         "}  // namespace\n\n"
         "std::span<const std::string_view> PluralLanguages() { return kLanguages; }\n"
         "}  // namespace i18n\n";
  out.close();
  if (!out || std::rename((out_path + ".tmp").c_str(), out_path.c_str()) != 0) {
    std::fprintf(stderr, "cannot write %s\n", out_path.c_str());
    return 1;
  }
  return 0;
}
