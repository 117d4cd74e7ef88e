// Message translation: the process-wide `T`, the choice of a catalogue by
// locale, and the carried catalogues.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/format.hpp"
#include "i18n/bundle.hpp"
#include "i18n/template.hpp"

namespace i18n {

// TemplateData (i18n/template.hpp): "{{.Key}}" in a translation is replaced
// by the default text form of the value stored under "Key"; a value under
// "Count" (an integer, or a text holding a decimal number) also selects the
// plural form. TranslateFunc (i18n/bundle.hpp): ID and data to text.

/// Translates `id` with the process-wide translation function. Until start-up
/// has run this returns `id` unchanged.
std::string T(const std::string& id, const TemplateData& data = {});

/// Replaces the process-wide translation function.
void SetT(TranslateFunc f);

/// The translation function for the first of `sources` (locale texts such as
/// "de_DE" or "fr_FR.UTF-8") that matches a carried catalogue, else American English.
TranslateFunc Tfunc(const std::vector<std::string>& sources);

/// Start-up: sets T to American English, whose catalogue is loaded at the
/// first translation.
void Init();

/// Loads one carried catalogue into the process-wide store; on failure prints
/// why to standard error and ends the process with status 2.
void LoadAsset(const std::string& name);

/// Locale key ("de-de", "zh-hant", ...) to the asset name of its catalogue.
std::map<std::string, std::string> SupportedLocales();

}  // namespace i18n
