// Catalogues of translations by language, and the type of a translation
// function.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "i18n/template.hpp"

namespace i18n {

/// A translation function: English message ID (and optional data) to text.
using TranslateFunc = std::function<std::string(const std::string& id, const TemplateData& data)>;

/// One catalogue entry: a single text, or one text per plural category.
struct Translation {
  std::optional<Template> Single;
  std::map<std::string, Template> Plural;
};

/// Catalogues by language tag, merged as they are loaded.
class Bundle {
 public:
  /// Loads a catalogue (a JSON list of {"id", "translation"} objects) for the
  /// language named by the last element of `filename` ("de_DE.all.json" -> "de-de").
  common::Error ParseTranslationFileBytes(std::string_view filename, std::string_view bytes);

  /// The translation function for the first tag of `language_text` that has a
  /// catalogue; fails when none has.
  common::Result<TranslateFunc> Tfunc(std::string_view language_text) const;

  /// `id` translated into the language `tag`; `id` itself when there is no
  /// translation or the text comes out empty.
  std::string Translate(const std::string& tag, const std::string& id,
                        const TemplateData& data) const;

  /// The tags that have a catalogue, sorted.
  std::vector<std::string> LanguageTags() const;

 private:
  mutable std::shared_mutex mu_;
  std::map<std::string, std::map<std::string, Translation>> translations_;
};

/// The process-wide catalogue store.
Bundle& DefaultBundle();

}  // namespace i18n
