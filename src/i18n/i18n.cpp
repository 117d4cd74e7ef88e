#include "i18n/i18n.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "common/fatal.hpp"
#include "i18n/language.hpp"
#include "i18n/resources/resources.hpp"

namespace i18n {
namespace {

constexpr const char kDefaultLocale[] = "en_US";
constexpr const char kDefaultAsset[] = "i18n/resources/en_US.all.json";
constexpr std::string_view kAssetSuffix = ".all.json";

TranslateFunc& Current() {
  static TranslateFunc f;
  return f;
}

// Only a faulty build can get here: the catalogues are part of the program.
[[noreturn]] void Stop(const std::string& message) { common::Fatal(2, message); }

TranslateFunc MustTfunc(const std::string& locale) {
  auto f = DefaultBundle().Tfunc(locale);
  if (f.Err) Stop(f.Err.Message());
  return std::move(f.Value);
}

TranslateFunc DefaultTfunc() {
  // Start-up loads the English catalogue; a caller that runs earlier still
  // gets filled templates rather than raw IDs.
  auto f = DefaultBundle().Tfunc(kDefaultLocale);
  if (!f.Err) return std::move(f.Value);
  LoadAsset(kDefaultAsset);
  return MustTfunc(kDefaultLocale);
}

}  // namespace

std::string T(const std::string& id, const TemplateData& data) {
  const auto& f = Current();
  return f ? f(id, data) : id;
}

void SetT(TranslateFunc f) { Current() = std::move(f); }

std::map<std::string, std::string> SupportedLocales() {
  std::map<std::string, std::string> locales;
  for (const std::string& name : i18n::AssetNames()) {
    std::string_view base = name;
    base.remove_prefix(std::min(base.size(), base.find_last_of('/') + 1));
    if (base.ends_with(kAssetSuffix)) base.remove_suffix(kAssetSuffix.size());
    locales.emplace(NormalizeTag(base), name);
  }
  return locales;
}

void LoadAsset(const std::string& name) {
  auto bytes = i18n::Asset(name);
  if (bytes.Err) {
    Stop(common::Sprintf("Could not load asset '%s': %s", {name, bytes.Err.Message()}));
  }
  if (auto err = DefaultBundle().ParseTranslationFileBytes(name, bytes.Value)) {
    Stop(common::Sprintf("Could not load translations '%s': %s", {name, err.Message()}));
  }
}

TranslateFunc Tfunc(const std::vector<std::string>& sources) {
  TranslateFunc default_func = DefaultTfunc();
  const auto supported = SupportedLocales();
  for (const std::string& source : sources) {
    if (source.empty()) continue;
    if (source == kDefaultLocale) return default_func;
    for (std::string tag : ParseLanguages(source)) {
      // The region names of Chinese stand for its two scripts.
      if (tag == "zh-cn" || tag == "zh-sg") {
        tag = "zh-hans";
      } else if (tag == "zh-hk" || tag == "zh-tw") {
        tag = "zh-hant";
      }
      std::vector<std::string> matching = MatchingTags(tag);
      std::sort(matching.begin(), matching.end());
      // Longest first: "de-at" before "de".
      for (auto m = matching.rbegin(); m != matching.rend(); ++m) {
        for (const auto& [key, asset] : supported) {
          if (!key.starts_with(*m)) continue;
          LoadAsset(asset);
          return MustTfunc(key);
        }
      }
    }
  }
  return default_func;
}

void Init() {
  // The English catalogue is read at the first translation: a metadata
  // request never translates, and reading it would be most of its work.
  SetT([](const std::string& id, const TemplateData& data) {
    static const TranslateFunc english = Tfunc({kDefaultLocale});
    return english(id, data);
  });
}

}  // namespace i18n
