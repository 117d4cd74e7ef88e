#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace i18n {

/// The decompressed content of the named asset ("\" in the name counts as "/").
common::Result<std::string> Asset(const std::string& name);

/// The names of all carried assets, in no fixed order.
std::vector<std::string> AssetNames();

/// Decompresses one stored gzip stream; `name` only labels the errors.
common::Result<std::string> BindataRead(std::string_view data, const std::string& name);

/// Loaders of the carried catalogues, one per asset.
common::Result<std::string> i18nResourcesDe_deAllJson();
common::Result<std::string> i18nResourcesEn_usAllJson();
common::Result<std::string> i18nResourcesEs_esAllJson();
common::Result<std::string> i18nResourcesFr_frAllJson();
common::Result<std::string> i18nResourcesIt_itAllJson();
common::Result<std::string> i18nResourcesJa_jpAllJson();
common::Result<std::string> i18nResourcesKo_krAllJson();
common::Result<std::string> i18nResourcesPt_brAllJson();
common::Result<std::string> i18nResourcesZh_hansAllJson();
common::Result<std::string> i18nResourcesZh_hantAllJson();

}  // namespace i18n
