#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/format.hpp"

namespace i18n {

/// Template data of a translation call: "{{.Key}}" in a translation is
/// replaced by the default text form of the value stored under "Key". A value
/// under "Count" also selects the plural form.
using TemplateData = std::map<std::string, common::FormatArg>;

/// A translation function: English message ID (and optional data) to text.
using TranslateFunc = std::function<std::string(const std::string& id, const TemplateData& data)>;

/// Translates `id` with the process-wide translation function. Until start-up
/// has run this returns `id` unchanged.
std::string T(const std::string& id, const TemplateData& data = {});

/// Replaces the process-wide translation function.
void SetT(TranslateFunc f);

/// The translation function for the first of `sources` (locale texts such as
/// "de_DE" or "fr_FR.UTF-8") that matches a carried catalogue, else American English.
TranslateFunc Tfunc(const std::vector<std::string>& sources);

/// Start-up: loads the American English catalogue and sets T to it.
void Init();

}  // namespace i18n
