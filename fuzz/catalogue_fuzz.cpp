// Catalogues are loaded from bytes under a file name that names their
// language. Input: the file name, a line feed, the catalogue's bytes. Loading
// anything must fail cleanly or give a catalogue whose every entry translates.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "i18n/bundle.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const std::string_view filename = input.substr(0, newline);
  const std::string_view bytes = input.substr(newline + 1);

  i18n::Bundle bundle;
  if (bundle.ParseTranslationFileBytes(filename, bytes)) return 0;
  // The name as a locale text, the way a configured locale is matched.
  (void)bundle.Tfunc(filename);
  // A second load of the same catalogue merges into the first.
  (void)bundle.ParseTranslationFileBytes(filename, bytes);

  const auto doc = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  for (const std::string& tag : bundle.LanguageTags()) {
    const auto translate = bundle.Tfunc(tag);
    if (translate.Err) continue;
    for (const auto& entry : doc) {
      const std::string& id = entry["id"].get_ref<const std::string&>();
      // Counts of every kind the plural rules take, the ID itself as a decimal text.
      (void)translate.Value(id, {});
      (void)translate.Value(id, {{"Count", int64_t{1}}, {"Name", id}});
      (void)translate.Value(id, {{"Count", uint64_t{1} << 63}});
      (void)translate.Value(id, {{"Count", id}});
      (void)translate.Value(id, {{"Count", 2.5}});
    }
  }
  return 0;
}
