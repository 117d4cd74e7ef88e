/*
 * Reads and changes the core configuration record on top of LockedStore, which does the locking,
 * the single load and the error reporting. Getters copy values out under the shared lock. Ordinary
 * setters go through FullSave, which rewrites the whole record, while token setters take the raw
 * path, which reads the file again and replaces single keys. RenewIAMTokens uses that same path
 * and also recovers a pair left by a killed save. The class keeps its own reference to the store's
 * persistor because leftovers are listed and removed through it directly.
 */
#include "config/nb_config.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/unicode_case.hpp"
#include "config/token_expiry.hpp"
#include "config/token_info.hpp"
#include "config/version.hpp"

namespace config {

namespace {

// A leftover still being written may be a save under way in another process.
constexpr int64_t kLeftoverAgeSeconds = 60;

// Whether the two tokens name one login: the same identity in one account.
bool SameLogin(const std::string& a, const std::string& b) {
  const IAMTokenInfo x = NewIAMTokenInfo(a);
  const IAMTokenInfo y = NewIAMTokenInfo(b);
  // One of the two identity claims must be present. Two unreadable tokens have only empty claims
  // and would otherwise compare equal and pass for one login.
  return !(x.IAMID.empty() && x.Subject.empty()) && x.IAMID == y.IAMID && x.Subject == y.Subject &&
         x.Accounts.AccountID == y.Accounts.AccountID &&
         x.Accounts.IMSAccountID == y.Accounts.IMSAccountID;
}

// The pair in `content`, a core file a killed save left, when it is a
// complete pair of the login of `stored` that expires later.
std::optional<IAMTokens> NewerPair(const IAMTokens& stored, const std::string& content) {
  NBConfigData saved;
  // A file cut off in the middle fails to parse, and a pair lacking either token cannot replace a
  // complete one.
  if (saved.Unmarshal(content) || saved.IAMToken.empty() || saved.IAMRefreshToken.empty()) {
    return std::nullopt;
  }
  const std::optional<int64_t> was = TokenExpiry(stored.Token);
  const std::optional<int64_t> is = TokenExpiry(saved.IAMToken);
  // Without an expiry on both sides "later" cannot be shown, so the stored pair stays. A tie keeps
  // it too: against a stored expiry of 1000, a leftover of 1000 is refused and one of 1001 goes on
  // to the login check.
  if (!was || !is || *is <= *was || !SameLogin(stored.Token, saved.IAMToken)) return std::nullopt;
  return IAMTokens{saved.IAMToken, saved.IAMRefreshToken};
}

}  // namespace

// The pointer is copied into `persistor_` before it is moved into `store_`. This relies on
// `persistor_` being declared first in the class; with the members swapped it would be initialized
// from a moved-from pointer.
NBConfigStore::NBConfigStore(std::shared_ptr<config::Persistor> persistor, ErrorHandler on_error)
    : persistor_(persistor), store_(std::move(persistor), std::move(on_error), NBConfigData()) {}

// Returns a copy made while the lock is held, so no caller keeps a reference into a record that
// another thread may change.
template <typename T>
T NBConfigStore::Field(T NBConfigData::*field) {
  return store_.Read([field](const NBConfigData& d) { return d.*field; });
}

// The version is stamped after `change` has run, so no change can leave another one in place.
// Setters return nothing; a failed save is heard of only through the error handler.
template <typename F>
void NBConfigStore::FullSave(F&& change) {
  store_.WriteFull([&](NBConfigData& d) {
    change(d);
    d.SDKVersion = config::VersionText(config::Version);
  });
}

template <typename T>
void NBConfigStore::SetField(T NBConfigData::*field, const T& value) {
  FullSave([&](NBConfigData& d) { d.*field = value; });
}

std::string NBConfigStore::APIEndpoint() { return Field(&NBConfigData::APIEndpoint); }
bool NBConfigStore::HasAPIEndpoint() { return !APIEndpoint().empty(); }
std::string NBConfigStore::ConsoleEndpoint() { return Field(&NBConfigData::ConsoleEndpoint); }

config::Region NBConfigStore::CurrentRegion() {
  // All three fields are read under one lock. Separate Field calls could mix the ID of one region
  // with the name of another while SetRegion runs.
  return store_.Read([](const NBConfigData& d) {
    return config::Region{d.RegionID, d.Region, d.RegionType};
  });
}

std::string NBConfigStore::IAMEndpoint() { return Field(&NBConfigData::IAMEndpoint); }
std::string NBConfigStore::IAMToken() { return Field(&NBConfigData::IAMToken); }
std::string NBConfigStore::IAMRefreshToken() { return Field(&NBConfigData::IAMRefreshToken); }
// Tests only that a token is stored; its expiry and its form are not looked at.
bool NBConfigStore::IsLoggedIn() { return !IAMToken().empty(); }

std::string NBConfigStore::UserEmail() {
  // The claims are decoded from the stored token at each call, so they need no update when the
  // token changes.
  return store_.Read([](const NBConfigData& d) { return NewIAMTokenInfo(d.IAMToken).UserEmail; });
}
std::string NBConfigStore::IAMID() {
  return store_.Read([](const NBConfigData& d) { return NewIAMTokenInfo(d.IAMToken).IAMID; });
}
std::string NBConfigStore::IMSAccountID() {
  return store_.Read(
      [](const NBConfigData& d) { return NewIAMTokenInfo(d.IAMToken).Accounts.IMSAccountID; });
}

config::Account NBConfigStore::CurrentAccount() { return Field(&NBConfigData::Account); }
bool NBConfigStore::HasTargetedAccount() { return !CurrentAccount().GUID.empty(); }
config::ResourceGroup NBConfigStore::CurrentResourceGroup() {
  return Field(&NBConfigData::ResourceGroup);
}
bool NBConfigStore::HasTargetedResourceGroup() {
  // Both conditions look at one copy, so they cannot judge two different groups.
  const auto group = CurrentResourceGroup();
  return !group.GUID.empty() && !group.Name.empty();
}

std::vector<config::PluginRepo> NBConfigStore::PluginRepos() {
  return store_.Read([](const NBConfigData& d) {
    return d.PluginRepos.value_or(std::vector<config::PluginRepo>{});
  });
}

std::pair<config::PluginRepo, bool> NBConfigStore::PluginRepo(const std::string& name) {
  return store_.Read([&](const NBConfigData& d) -> std::pair<config::PluginRepo, bool> {
    if (d.PluginRepos) {
      for (const auto& repo : *d.PluginRepos) {
        // The first match in stored order wins, which matters because SetPluginRepo accepts
        // duplicates.
        if (common::EqualFold(repo.Name, name)) return {repo, true};
      }
    }
    return {config::PluginRepo{}, false};
  });
}

bool NBConfigStore::IsSSLDisabled() { return Field(&NBConfigData::SSLDisabled); }
std::string NBConfigStore::Locale() { return Field(&NBConfigData::Locale); }
std::string NBConfigStore::Trace() { return Field(&NBConfigData::Trace); }
std::string NBConfigStore::ColorEnabled() { return Field(&NBConfigData::ColorEnabled); }
int64_t NBConfigStore::HTTPTimeout() { return Field(&NBConfigData::HTTPTimeout); }
std::string NBConfigStore::CLIInfoEndpoint() { return Field(&NBConfigData::CLIInfoEndpoint); }
bool NBConfigStore::CheckCLIVersionDisabled() {
  return Field(&NBConfigData::CheckCLIVersionDisabled);
}
bool NBConfigStore::UsageStatsDisabled() { return Field(&NBConfigData::UsageStatsDisabled); }
std::string NBConfigStore::SDKVersion() { return Field(&NBConfigData::SDKVersion); }

void NBConfigStore::SetAPIEndpoint(const std::string& v) {
  SetField(&NBConfigData::APIEndpoint, v);
}
void NBConfigStore::SetConsoleEndpoint(const std::string& v) {
  SetField(&NBConfigData::ConsoleEndpoint, v);
}

void NBConfigStore::SetRegion(const config::Region& region) {
  FullSave([&](NBConfigData& d) {
    d.RegionID = region.ID;
    d.Region = region.Name;
    d.RegionType = region.Type;
  });
}

void NBConfigStore::SetIAMEndpoint(const std::string& v) {
  SetField(&NBConfigData::IAMEndpoint, v);
}
void NBConfigStore::SetIAMToken(const std::string& token) {
  // Changes this one key in the file and leaves the stored SDKVersion alone.
  store_.WriteRaw(&NBConfigData::IAMToken, "IAMToken", token);
}
void NBConfigStore::SetIAMRefreshToken(const std::string& token) {
  store_.WriteRaw(&NBConfigData::IAMRefreshToken, "IAMRefreshToken", token);
}
void NBConfigStore::SetIAMTokens(const std::string& token, const std::string& refresh_token) {
  store_.WriteRaw({{&NBConfigData::IAMToken, "IAMToken", token},
                   {&NBConfigData::IAMRefreshToken, "IAMRefreshToken", refresh_token}});
}
common::Result<IAMTokens> NBConfigStore::RenewIAMTokens(const IAMTokenRenewal& renew,
                                                        std::chrono::milliseconds lock_wait) {
  common::Result<IAMTokens> out;
  std::vector<common::LeftoverFile> leftovers;
  // Points into `leftovers`, so that vector must not be filled again or resized between the two
  // callbacks below.
  const common::LeftoverFile* taken = nullptr;
  using Fields = LockedStore<NBConfigData>::RawFields;
  const common::Error err = store_.UpdateRaw(
      [&](const NBConfigData& d) -> Fields {
        // Remembers what the file holds while `out` moves on to a recovered or renewed pair;
        // comparing the two at the end decides whether to save.
        const IAMTokens stored{d.IAMToken, d.IAMRefreshToken};
        out.Value = stored;
        leftovers = persistor_->Leftovers();
        for (const common::LeftoverFile& leftover : leftovers) {
          // Compares with the best pair so far, not with the stored one. With a stored expiry of
          // 100 and leftovers of 300 and 200, the first is taken and the second refused.
          const std::optional<IAMTokens> pair = NewerPair(out.Value, leftover.Content);
          if (pair) {
            out.Value = *pair;
            taken = &leftover;
          }
        }
        common::Result<std::optional<IAMTokens>> renewed = renew(out.Value);
        // An error ends the update before the cleanup callback, so the leftovers stay for a later
        // attempt.
        if (renewed.Err) return {{}, renewed.Err};
        // No new pair means that `out` stands. If it came from a leftover, it still differs from
        // `stored` and is saved below.
        if (renewed.Value) out.Value = *renewed.Value;
        // An empty list makes UpdateRaw skip the save, but the cleanup still runs.
        if (out.Value == stored) return {};
        return {{{&NBConfigData::IAMToken, "IAMToken", out.Value.Token},
                 {&NBConfigData::IAMRefreshToken, "IAMRefreshToken", out.Value.RefreshToken}},
                {}};
      },
      lock_wait,
      [&] {
        // Runs only once any needed save has succeeded, so a recovered pair is in the file before
        // its leftover goes. The one taken is removed at any age, the others only past 60 seconds:
        // 61 goes, 60 stays.
        for (const common::LeftoverFile& leftover : leftovers) {
          if (&leftover == taken || leftover.AgeSeconds > kLeftoverAgeSeconds) {
            persistor_->RemoveLeftover(leftover);
          }
        }
      });
  // An error comes with an empty pair, so a value that was not stored is never handed back.
  if (err) return {{}, err};
  return out;
}

void NBConfigStore::SetAccount(const config::Account& v) { SetField(&NBConfigData::Account, v); }
void NBConfigStore::SetResourceGroup(const config::ResourceGroup& v) {
  SetField(&NBConfigData::ResourceGroup, v);
}

void NBConfigStore::SetPluginRepo(const config::PluginRepo& repo) {
  FullSave([&](NBConfigData& d) {
    if (!d.PluginRepos) d.PluginRepos.emplace();
    d.PluginRepos->push_back(repo);
  });
}

void NBConfigStore::UnsetPluginRepo(const std::string& name) {
  const std::string wanted = common::ToLower(name);
  FullSave([&](NBConfigData& d) {
    // Leaves only the callback: FullSave still stamps and saves, as it does when no name matches.
    if (!d.PluginRepos) return;
    auto& repos = *d.PluginRepos;
    const auto it = std::find_if(repos.begin(), repos.end(), [&](const config::PluginRepo& r) {
      return common::ToLower(r.Name) == wanted;
    });
    if (it != repos.end()) repos.erase(it);
  });
}

void NBConfigStore::SetSSLDisabled(bool v) { SetField(&NBConfigData::SSLDisabled, v); }
void NBConfigStore::SetHTTPTimeout(int64_t v) { SetField(&NBConfigData::HTTPTimeout, v); }
void NBConfigStore::SetCheckCLIVersionDisabled(bool v) {
  SetField(&NBConfigData::CheckCLIVersionDisabled, v);
}
void NBConfigStore::SetCLIInfoEndpoint(const std::string& v) {
  SetField(&NBConfigData::CLIInfoEndpoint, v);
}
void NBConfigStore::SetUsageStatsDisabled(bool v) {
  SetField(&NBConfigData::UsageStatsDisabled, v);
}
void NBConfigStore::SetColorEnabled(const std::string& v) {
  SetField(&NBConfigData::ColorEnabled, v);
}
void NBConfigStore::SetLocale(const std::string& v) { SetField(&NBConfigData::Locale, v); }
void NBConfigStore::SetTrace(const std::string& v) { SetField(&NBConfigData::Trace, v); }

void NBConfigStore::ClearSession() {
  FullSave([](NBConfigData& d) {
    d.IAMToken.clear();
    d.IAMRefreshToken.clear();
    d.Account = {};
    d.ResourceGroup = {};
  });
}

void NBConfigStore::UnsetAPI() {
  FullSave([](NBConfigData& d) {
    d.APIEndpoint.clear();
    d.Region.clear();
    d.RegionID.clear();
    d.RegionType.clear();
    d.ConsoleEndpoint.clear();
    d.IAMEndpoint.clear();
  });
}

}  // namespace config
