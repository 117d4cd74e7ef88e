/*
 * Loads JSON catalogues into templates grouped by language tag and looks up texts in them. Loading
 * builds the whole file as a local list first, and only then takes the lock and merges, so a
 * refused file changes nothing. Tfunc picks the first requested tag that has entries and returns a
 * closure over Translate, so functions handed out earlier also see catalogues loaded later. Loads
 * hold mu_ exclusively, while lookups share it.
 */
#include "i18n/bundle.hpp"

#include <mutex>
#include <nlohmann/json.hpp>

#include "common/format.hpp"
#include "i18n/language.hpp"
#include "i18n/plural.hpp"

namespace i18n {
namespace {

// The comparison is exact, so "One" is refused like any unknown word.
bool IsPluralCategory(const std::string& name) {
  return name == "zero" || name == "one" || name == "two" || name == "few" || name == "many" ||
         name == "other";
}

// Sets Single for a text and fills Plural for an object; Merge and Translate tell the two kinds
// apart only by whether Single is set. The first faulty form or template ends the reading with its
// error.
common::Result<Translation> NewTranslation(const nlohmann::json& entry) {
  using common::Error;
  using R = common::Result<Translation>;
  if (!entry.is_object()) return R{{}, Error("a translation must be an object")};
  const auto id = entry.find("id");
  if (id == entry.end() || !id->is_string()) return R{{}, Error("missing \"id\" key")};
  const std::string& id_text = id->get_ref<const std::string&>();

  Translation t;
  const auto text = entry.find("translation");
  // A missing or null translation is not an error: it becomes an empty text, for which Translate
  // answers with the ID.
  if (text == entry.end() || text->is_null()) {
    t.Single = Template::Parse("").Value;
    return R{std::move(t), {}};
  }
  if (text->is_string()) {
    auto parsed = Template::Parse(text->get_ref<const std::string&>());
    if (parsed.Err) return R{{}, parsed.Err};
    t.Single = std::move(parsed.Value);
    return R{std::move(t), {}};
  }
  if (!text->is_object()) {
    return R{{}, Error(common::Sprintf("unsupported type for translation key %q", {id_text}))};
  }
  for (const auto& [category, form] : text->items()) {
    if (!IsPluralCategory(category)) {
      return R{{}, Error(common::Sprintf("invalid plural category %s", {category}))};
    }
    if (!form.is_string()) {
      return R{{},
               Error(common::Sprintf("plural category \"%s\" of %q is not a text",
                                     {category, id_text}))};
    }
    auto parsed = Template::Parse(form.get_ref<const std::string&>());
    if (parsed.Err) return R{{}, parsed.Err};
    t.Plural.emplace(category, std::move(parsed.Value));
  }
  return R{std::move(t), {}};
}

// A later catalogue fills in what it translates; an empty text never
// replaces a translation loaded before. A change of kind replaces the entry.
void Merge(Translation& current, Translation incoming) {
  const bool same_kind = current.Single.has_value() == incoming.Single.has_value();
  if (!same_kind) {
    current = std::move(incoming);
  } else if (incoming.Single) {
    if (!incoming.Single->Source().empty()) current.Single = std::move(incoming.Single);
  } else {
    // Forms merge one by one: if "one" and "other" are loaded and only "one" comes in, "other"
    // stays. Categories not held before are added.
    for (auto& [category, form] : incoming.Plural) {
      if (!form.Source().empty()) current.Plural.insert_or_assign(category, std::move(form));
    }
  }
}

// Directories must go before the name is split at its dots: the piece "dir/en_US" would name no
// language, while "en_US" does.
std::string BaseName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

common::Error Bundle::ParseTranslationFileBytes(std::string_view filename, std::string_view bytes) {
  const std::string base = BaseName(filename);
  // "de_DE.all.json" splits into "de_DE", "all" and "json", and only the first has plural rules.
  // The file must name exactly one language, as its entries go into one catalogue.
  const std::vector<std::string> langs = ParseLanguages(base);
  if (langs.empty()) return common::Error(common::Sprintf("no language found in %q", {base}));
  if (langs.size() > 1) {
    return common::Error(
        common::Sprintf("multiple languages found in filename %q; expected one", {base}));
  }

  // With exceptions off, a syntax error gives a discarded value. It is tested before is_array,
  // which would also be false for it and lead to the wrong message.
  nlohmann::json doc =
      nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return common::Error("invalid JSON in " + base);
  if (!doc.is_array()) return common::Error(base + " must hold a list of translations");
  std::vector<std::pair<std::string, Translation>> parsed;
  for (const auto& entry : doc) {
    auto t = NewTranslation(entry);
    if (t.Err) return t.Err;
    // NewTranslation has checked that entry is an object with a text under "id"; the const
    // operator[] and get depend on that.
    parsed.emplace_back(entry["id"].get<std::string>(), std::move(t.Value));
  }

  // Parsing is over by now, so readers wait only for the merge.
  std::unique_lock lock(mu_);
  // This creates the catalogue even for an empty list, which is why Tfunc and LanguageTags skip
  // catalogues without entries.
  auto& catalogue = translations_[langs.front()];
  for (auto& [id, t] : parsed) {
    // An ID repeated within one file also takes the merge path, since its first entry is already
    // stored.
    auto it = catalogue.find(id);
    if (it == catalogue.end()) {
      catalogue.emplace(id, std::move(t));
    } else {
      Merge(it->second, std::move(t));
    }
  }
  return {};
}

common::Result<TranslateFunc> Bundle::Tfunc(std::string_view language_text) const {
  for (const std::string& tag : ParseLanguages(language_text)) {
    std::shared_lock lock(mu_);
    const auto it = translations_.find(tag);
    if (it == translations_.end() || it->second.empty()) continue;
    // The closure keeps a pointer to this bundle and its own copy of the tag, so the bundle must
    // outlive the function. It takes no lock itself; Translate does so at each call.
    TranslateFunc f = [this, tag](const std::string& id, const TemplateData& data) {
      return Translate(tag, id, data);
    };
    return {std::move(f), {}};
  }
  return {{}, common::Error(common::Sprintf("language(s) not supported: %s", {language_text}))};
}

std::string Bundle::Translate(const std::string& tag, const std::string& id,
                              const TemplateData& data) const {
  // Held until the text is built, because t and chosen point into the map that a load may change.
  std::shared_lock lock(mu_);
  const auto lang = translations_.find(tag);
  if (lang == translations_.end()) return id;
  const auto entry = lang->second.find(id);
  if (entry == lang->second.end()) return id;
  const Translation& t = entry->second;

  const Template* chosen = nullptr;
  if (t.Single) {
    chosen = &*t.Single;
  } else {
    // Plural entries need a usable "Count" and a form for its very category; there is no fallback
    // to "other". For "ru", 5 selects "many", and without that form the ID comes back.
    const auto count = data.find("Count");
    if (count == data.end()) return id;
    const auto category = PluralCategory(tag, count->second);
    if (!category) return id;
    const auto form = t.Plural.find(*category);
    if (form == t.Plural.end()) return id;
    chosen = &form->second;
  }
  std::string text = chosen->Execute(data);
  return text.empty() ? id : text;
}

std::vector<std::string> Bundle::LanguageTags() const {
  std::shared_lock lock(mu_);
  std::vector<std::string> tags;
  for (const auto& [tag, catalogue] : translations_) {
    if (!catalogue.empty()) tags.push_back(tag);
  }
  return tags;
}

Bundle& DefaultBundle() {
  // Built at the first call, and the same object from then on.
  static Bundle bundle;
  return bundle;
}

}  // namespace i18n
