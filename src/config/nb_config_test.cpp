/*
 * Exercises the core store over two persistors. The disk tests work on real files in a temporary
 * directory and often rewrite the file between two store calls, as another process would, to show
 * what a save keeps and what it replaces. The memory tests use a persistor that counts loads and
 * saves and can be told to fail, and they also cover the plain getters and setters. An Errors
 * object collects what reaches the error handler, so a test can demand silence as well as a
 * certain message.
 */
#include "config/nb_config.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "config/disk_persistor.hpp"
#include "config/memory_persistor.hpp"
#include "config/store_test_support.hpp"

namespace config {
namespace {

using namespace config::testing;

// Each call of Store() gives a new store with its own persistor over the same path. State
// therefore passes from one store to the next only through the file, while `errors_` gathers the
// failures of them all.
class NBConfigDiskTest : public TempDirTest {
 protected:
  std::string Path() const { return root_ + "/.nimbra/config.json"; }
  // The store holds a mutex and a once_flag and cannot be moved, so it has to be returned as a
  // temporary that is built directly in the caller's variable.
  NBConfigStore Store() {
    return NBConfigStore(std::make_shared<DiskPersistor>(Path()), errors_.Handler());
  }

  Errors errors_;
};

TEST_F(NBConfigDiskTest, FirstReadCreatesTheDirectoryAndADefaultFile) {
  auto store = Store();
  EXPECT_FALSE(Exists(root_ + "/.nimbra"));  // creation reads nothing
  // The first getter triggers the load; the missing file makes that load save the defaults.
  EXPECT_EQ(store.APIEndpoint(), "");
  EXPECT_EQ(store.HTTPTimeout(), 0);
  EXPECT_TRUE(store.PluginRepos().empty());
  EXPECT_EQ(ReadFile(Path()), Golden("nb_default.json"));
  EXPECT_TRUE(errors_.Messages.empty());
}

TEST_F(NBConfigDiskTest, AFullSaveWritesEveryKeyAndStampsTheVersion) {
  auto store = Store();
  store.SetLocale("fr_FR");
  EXPECT_EQ(ReadFile(Path()), Golden("nb_after_set_locale.json"));
  // The literal is the text of config::Version, which every full save stamps, so it has to change
  // along with that version.
  EXPECT_EQ(store.SDKVersion(), "0.1.1");
}

TEST_F(NBConfigDiskTest, TokenSavesKeepUnknownKeysUntilTheFirstFullSave) {
  std::filesystem::create_directories(root_ + "/.nimbra");
  WriteFile(Path(), Golden("nb_with_unknown_keys.json"));
  {
    auto store = Store();
    // Each token setter reads the file again and replaces its own key in the raw object, so keys
    // unknown to the record survive both saves.
    store.SetIAMToken("bearer new");
    store.SetIAMRefreshToken("refresh");
    EXPECT_EQ(ReadFile(Path()), Golden("nb_raw_save.json"));
    EXPECT_EQ(store.IAMToken(), "bearer new");
    EXPECT_EQ(store.SDKVersion(), "0.0.9");  // a token save stamps nothing

    // A full save encodes the record itself, so only the keys listed in NBConfigData::Fields are
    // written and the unknown ones are dropped.
    store.SetLocale("de_DE");
    const auto keys = TopKeys(ReadFile(Path()));
    // 20 is the number of entries in NBConfigData::Fields. A new field changes this count and
    // those in the repair tests below.
    EXPECT_EQ(keys.size(), 20u);
    EXPECT_EQ(keys.front(), "APIEndpoint");
    EXPECT_EQ(keys.back(), "SDKVersion");
    EXPECT_EQ(ReadFile(Path()).find("Extra"), std::string::npos);

    // From now on the raw object mirrors the full save: the token save writes
    // the same keys, sorted.
    store.SetIAMToken("bearer newer");
    auto sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(TopKeys(ReadFile(Path())), sorted);
  }
  EXPECT_TRUE(errors_.Messages.empty());
}

// A refresh stores both tokens at once: one save, and the file two saves
// would have written.
TEST_F(NBConfigDiskTest, BothTokensGoInOneSave) {
  std::filesystem::create_directories(root_ + "/.nimbra");
  WriteFile(Path(), Golden("nb_with_unknown_keys.json"));
  Store().SetIAMTokens("bearer new", "refresh");
  // The same golden file is expected after the two separate setters above, which shows that both
  // ways end in equal bytes.
  EXPECT_EQ(ReadFile(Path()), Golden("nb_raw_save.json"));
  EXPECT_TRUE(errors_.Messages.empty());

  auto memory = std::make_shared<MemoryPersistor>();
  memory->Content = R"({"IAMToken": "bearer old", "IAMRefreshToken": "old"})";
  NBConfigStore store(memory, errors_.Handler());
  EXPECT_EQ(store.IAMToken(), "bearer old");
  // Counted after the first read, so that only the saves of the token change are compared. The
  // content decodes cleanly, so that read saved nothing.
  const int saves = memory->Saves;
  store.SetIAMTokens("bearer new", "refresh");
  EXPECT_EQ(memory->Saves, saves + 1);
  EXPECT_EQ(store.IAMToken(), "bearer new");
  EXPECT_EQ(store.IAMRefreshToken(), "refresh");
}

// The host may change the file while a command runs (another login, a new
// resource group, a key of its own): a token save changes the token keys of
// the file as it is then, not as this command first read it.
TEST_F(NBConfigDiskTest, TokenSaveKeepsWhatChangedSinceTheFirstRead) {
  std::filesystem::create_directories(root_ + "/.nimbra");
  WriteFile(Path(), R"({"IAMToken": "bearer old", "IAMRefreshToken": "old",
                        "ResourceGroup": {"GUID": "g1", "Name": "one"}})");
  auto store = Store();
  // Loads the record now, so that the store's copy is out of date once the file is rewritten
  // below.
  EXPECT_EQ(store.CurrentResourceGroup().GUID, "g1");
  WriteFile(Path(), R"({"IAMToken": "bearer old", "IAMRefreshToken": "old",
                        "ResourceGroup": {"GUID": "g2", "Name": "two"}, "HostOnly": [1, 2]})");
  store.SetIAMTokens("bearer new", "refresh");

  const common::Json saved = common::Parse(ReadFile(Path())).Value;
  EXPECT_EQ(saved["ResourceGroup"]["GUID"], "g2");
  EXPECT_EQ(saved["HostOnly"], common::Json::parse("[1, 2]"));
  EXPECT_EQ(saved["IAMToken"], "bearer new");
  EXPECT_EQ(saved["IAMRefreshToken"], "refresh");
  // The record read again for the save has replaced the one in memory, so the getter reports the
  // new group without another load.
  EXPECT_EQ(store.CurrentResourceGroup().GUID, "g2");
  // The lock has its own file beside the configuration file, and that file stays after the lock is
  // released.
  EXPECT_TRUE(Exists(Path() + ".lock"));
  EXPECT_TRUE(errors_.Messages.empty());
}

// A renewal decides on the login the file holds once the lock is taken.
TEST_F(NBConfigDiskTest, RenewalSeesTheStoredLoginAndSavesOnlyWhatItGives) {
  using Renewed = common::Result<std::optional<IAMTokens>>;
  // An empty `error` means success. `token` is the access token of the returned pair, which is
  // empty on failure because the renewal then gives back no pair.
  const struct {
    const char* name;
    Renewed renewed;
    const char* error;
    const char* token;
  } cases[] = {
      {"new pair", {IAMTokens{"bearer new", "new"}, {}}, "", "bearer new"},
      {"stored pair kept", {std::nullopt, {}}, "", "bearer other"},
      {"failure", {std::nullopt, common::Error("refused")}, "refused", ""},
  };
  for (const auto& c : cases) {
    std::filesystem::create_directories(root_ + "/.nimbra");
    WriteFile(Path(), R"({"IAMToken": "bearer old", "IAMRefreshToken": "old"})");
    auto store = Store();
    // Loads the old pair first; seeing "bearer other" in the callback later proves that the file
    // was read again.
    EXPECT_EQ(store.IAMToken(), "bearer old");
    // Another command renewed meanwhile.
    const std::string other = R"({"IAMToken": "bearer other", "IAMRefreshToken": "other"})";
    WriteFile(Path(), other);
    // And the host changes the file while the token request is out.
    const std::string during =
        R"({"IAMToken": "bearer other", "IAMRefreshToken": "other", "HostOnly": 1})";
    IAMTokens seen;
    const common::Result<IAMTokens> stored = store.RenewIAMTokens(
        [&](const IAMTokens& now) {
          seen = now;
          // This write falls between the two reads of the update: the callback has been handed the
          // first, and the second comes just before the save. `HostOnly` survives only because of
          // that second read.
          WriteFile(Path(), during);
          return c.renewed;
        },
        std::chrono::seconds(5));
    EXPECT_EQ(seen.Token, "bearer other") << c.name;
    EXPECT_EQ(seen.RefreshToken, "other") << c.name;
    EXPECT_EQ(stored.Err.Message(), c.error) << c.name;
    EXPECT_EQ(stored.Value.Token, c.token) << c.name;
    // Only the first case gives a pair. The other two hold an empty optional, and neither may
    // touch the file.
    if (c.renewed.Value) {
      EXPECT_NE(ReadFile(Path()).find(R"("IAMToken": "bearer new")"), std::string::npos);
      EXPECT_NE(ReadFile(Path()).find(R"("HostOnly": 1)"), std::string::npos);
    } else {
      EXPECT_EQ(ReadFile(Path()), during) << c.name;  // not even rewritten
    }
    EXPECT_TRUE(errors_.Messages.empty()) << c.name;
  }
}

// A lock not had (held on, or not to be opened) fails the renewal and only
// it: nothing is read or saved, and the save handler hears nothing.
TEST_F(NBConfigDiskTest, ALockNotHadFailsTheRenewal) {
  std::filesystem::create_directories(root_ + "/.nimbra");
  WriteFile(Path(), R"({"IAMToken": "bearer old", "IAMRefreshToken": "old"})");
  // Held until the end of the test, so the renewal has to use up its 200 milliseconds and give up.
  const common::Result<common::FileLock> holder = common::FileLock::Acquire(Path() + ".lock");
  ASSERT_TRUE(holder.Value.held());
  auto store = Store();
  bool asked = false;
  const common::Result<IAMTokens> stored = store.RenewIAMTokens(
      [&](const IAMTokens&) {
        asked = true;
        return common::Result<std::optional<IAMTokens>>{IAMTokens{"bearer new", "new"}, {}};
      },
      std::chrono::milliseconds(200));
  EXPECT_NE(stored.Err.Message().find(Path() + ".lock"), std::string::npos) << stored.Err.Message();
  // The lock comes before the first read, so without it `renew` is never called and no token
  // request could go out.
  EXPECT_FALSE(asked);
  EXPECT_EQ(ReadFile(Path()), R"({"IAMToken": "bearer old", "IAMRefreshToken": "old"})");
  EXPECT_TRUE(errors_.Messages.empty());
}

TEST_F(NBConfigDiskTest, ARepairedFileIsTheBaseOfTheNextTokenSave) {
  std::filesystem::create_directories(root_ + "/.nimbra");
  // HTTPTimeout is text where a number is expected, so decoding fails and the load writes a
  // repaired file. The raw object of the broken file is not taken over, which is why `Extra` is
  // gone afterwards.
  WriteFile(Path(), R"({"APIEndpoint":"https://api","HTTPTimeout":"30","Extra":1})");
  auto store = Store();
  store.SetIAMToken("t");
  EXPECT_TRUE(errors_.Messages.empty());
  const auto text = ReadFile(Path());
  EXPECT_EQ(TopKeys(text).size(),
            20u);  // the written record, not the broken file
  EXPECT_EQ(text.find("Extra"), std::string::npos);
  EXPECT_NE(text.find(R"("APIEndpoint": "https://api")"), std::string::npos);
  EXPECT_NE(text.find(R"("IAMToken": "t")"), std::string::npos);
}

TEST_F(NBConfigDiskTest, UndecodableFilesAreRepairedWithoutAnError) {
  struct Case {
    const char* name;
    const char* content;
    const char* api_endpoint;
  };
  // `api_endpoint` is what can be rescued: nothing when the text is no JSON object, but the other
  // fields when just one has the wrong type.
  const Case cases[] = {
      {"broken JSON", "{\"APIEndpoint\": \"https://api\",", ""},
      {"HTTPTimeout as text", R"({"APIEndpoint":"https://api","HTTPTimeout":"30","Locale":"ja"})",
       "https://api"},
      {"not an object", "[1,2]", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    std::filesystem::create_directories(root_ + "/.nimbra");
    WriteFile(Path(), c.content);
    // A new store for each case, because a store does its first load only once.
    auto store = Store();
    EXPECT_EQ(store.APIEndpoint(), c.api_endpoint) << c.name;
    const auto text = ReadFile(Path());
    EXPECT_EQ(TopKeys(text).size(), 20u) << c.name;
    // The closing quote is part of the search text, so an empty expectation looks for "" exactly
    // and a rescued value would fail it.
    EXPECT_NE(text.find(std::string(R"("APIEndpoint": ")") + c.api_endpoint + "\""),
              std::string::npos)
        << c.name;
    EXPECT_NE(text.find(R"("HTTPTimeout": 0)"), std::string::npos) << c.name;
  }
  EXPECT_TRUE(errors_.Messages.empty());

  // The other fields of the wrongly typed file were kept.
  WriteFile(Path(), R"({"Locale":"ja","HTTPTimeout":"30"})");
  EXPECT_EQ(Store().Locale(), "ja");
}

TEST_F(NBConfigDiskTest, ADirectoryInPlaceOfTheFileIsReported) {
  // Makes a directory named config.json, so reading it fails in a way that the load reports
  // instead of repairing.
  std::filesystem::create_directories(Path());
  auto store = Store();
  EXPECT_EQ(store.Locale(), "");
  ASSERT_EQ(errors_.Messages.size(), 1u);
  EXPECT_NE(errors_.Messages[0].find(Path()), std::string::npos);
  EXPECT_EQ(store.Trace(), "");  // the load is not retried
  EXPECT_EQ(errors_.Messages.size(), 1u);
}

TEST(NBConfig, CreationTouchesNothingAndTheFileIsLoadedOnce) {
  auto persistor = std::make_shared<MemoryPersistor>();
  // An empty handler is allowed; failures are then simply not reported.
  NBConfigStore store(persistor, nullptr);
  EXPECT_EQ(persistor->Loads + persistor->Saves, 0);
  store.APIEndpoint();
  // A full save works on the record in memory and does not read the file again, so the load count
  // stays at one.
  store.SetTrace("true");
  store.Locale();
  EXPECT_EQ(persistor->Loads, 1);
  EXPECT_EQ(persistor->Saves, 2);  // the default file, then the change
}

TEST(NBConfig, LoadAndSaveFailuresGoToTheHandler) {
  auto persistor = std::make_shared<MemoryPersistor>();
  persistor->Content = R"({"Locale":"ja"})";
  // The kind matters: a permission failure makes Load return at once, while any other kind would
  // make it save the defaults over the content.
  persistor->LoadError =
      common::Error("open x: permission denied", common::ErrorKind::kPermissionDenied);
  Errors errors;
  NBConfigStore store(persistor, errors.Handler());
  EXPECT_EQ(store.Locale(), "");  // defaults after a failed load
  EXPECT_EQ(persistor->Saves, 0);
  EXPECT_EQ(errors.Messages, std::vector<std::string>{"open x: permission denied"});

  persistor->SaveError = common::Error("disk full");
  store.SetLocale("de");
  EXPECT_EQ(store.Locale(), "de");  // the change stays in memory
  persistor->SaveError = {};
  // This save writes the whole record, so it also carries the locale whose own save had failed.
  store.SetTrace("t");
  // One message from the load and one from the failed save; the last save adds none.
  EXPECT_EQ(errors.Messages.size(), 2u);
  EXPECT_NE(persistor->Content->find(R"("Locale": "de")"), std::string::npos);
}

TEST(NBConfig, ReadsAndWritesOfTheRecords) {
  auto persistor = std::make_shared<MemoryPersistor>();
  NBConfigStore store(persistor, nullptr);

  store.SetRegion({"kestrix:yp:us-south", "us-south", "public"});
  EXPECT_EQ(store.CurrentRegion(), (config::Region{"kestrix:yp:us-south", "us-south", "public"}));
  // The ID and the name have separate keys: RegionID holds the first and Region the second.
  EXPECT_NE(persistor->Content->find(R"("RegionID": "kestrix:yp:us-south")"), std::string::npos);

  store.SetAccount({"acc", "Name", "owner"});
  EXPECT_TRUE(store.HasTargetedAccount());
  store.SetResourceGroup({"g", "", "ACTIVE", true, "q"});
  EXPECT_FALSE(store.HasTargetedResourceGroup());  // a name is needed as well
  store.SetResourceGroup({"g", "default", "ACTIVE", true, "q"});
  EXPECT_TRUE(store.HasTargetedResourceGroup());

  store.SetAPIEndpoint("https://api");
  store.SetConsoleEndpoint("https://console");
  store.SetIAMEndpoint("https://iam");
  store.SetIAMToken("bearer a.b.c");
  store.SetIAMRefreshToken("r");
  store.SetSSLDisabled(true);
  // The store checks no range, so a negative timeout comes back as it was set.
  store.SetHTTPTimeout(-5);
  store.SetCheckCLIVersionDisabled(true);
  store.SetCLIInfoEndpoint("https://info");
  store.SetUsageStatsDisabled(true);
  store.SetColorEnabled("false");
  store.SetTrace(" /tmp/t ");
  EXPECT_TRUE(store.HasAPIEndpoint());
  // "bearer a.b.c" carries no readable claims, but any stored text counts as logged in.
  EXPECT_TRUE(store.IsLoggedIn());
  EXPECT_TRUE(store.IsSSLDisabled());
  EXPECT_EQ(store.HTTPTimeout(), -5);
  EXPECT_TRUE(store.CheckCLIVersionDisabled());
  EXPECT_EQ(store.CLIInfoEndpoint(), "https://info");
  EXPECT_TRUE(store.UsageStatsDisabled());
  EXPECT_EQ(store.ColorEnabled(), "false");
  EXPECT_EQ(store.Trace(), " /tmp/t ");  // stored as given

  store.ClearSession();
  EXPECT_EQ(store.IAMToken(), "");
  EXPECT_EQ(store.IAMRefreshToken(), "");
  EXPECT_EQ(store.CurrentAccount(), config::Account{});
  EXPECT_EQ(store.CurrentResourceGroup(), config::ResourceGroup{});
  // Ending the session leaves the endpoints and the region alone.
  EXPECT_EQ(store.APIEndpoint(), "https://api");
  EXPECT_EQ(store.CurrentRegion().ID, "kestrix:yp:us-south");

  // The login is set again because ClearSession emptied it; UnsetAPI must then keep it while the
  // endpoints and the region go.
  store.SetIAMToken("bearer x");
  store.SetAccount({"acc", "", ""});
  store.UnsetAPI();
  EXPECT_EQ(store.APIEndpoint(), "");
  EXPECT_EQ(store.ConsoleEndpoint(), "");
  EXPECT_EQ(store.IAMEndpoint(), "");
  EXPECT_EQ(store.CurrentRegion(), config::Region{});
  EXPECT_EQ(store.IAMToken(), "bearer x");
  EXPECT_EQ(store.CurrentAccount().GUID, "acc");
}

TEST(NBConfig, ClearSessionWithoutAFileWritesIt) {
  auto persistor = std::make_shared<MemoryPersistor>();
  NBConfigStore store(persistor, nullptr);
  store.ClearSession();
  ASSERT_TRUE(persistor->Content);
  // The load has already saved a default record with an empty version, so the stamp shows that the
  // second, full save took place.
  EXPECT_NE(persistor->Content->find(R"("SDKVersion": "0.1.1")"), std::string::npos);
}

TEST(NBConfig, PluginRepositories) {
  auto persistor = std::make_shared<MemoryPersistor>();
  NBConfigStore store(persistor, nullptr);
  store.SetPluginRepo({"CF-Community", "https://one"});
  store.SetPluginRepo({"Other", "https://other"});
  // Differs from the first name only in case and is appended all the same, which gives the lookup
  // and the removal below a duplicate to choose from.
  store.SetPluginRepo({"cf-community", "https://two"});
  EXPECT_EQ(store.PluginRepos().size(), 3u);

  auto [repo, found] = store.PluginRepo("cf-COMMUNITY");
  EXPECT_TRUE(found);
  EXPECT_EQ(repo.URL, "https://one");
  EXPECT_FALSE(store.PluginRepo("none").second);
  // In Unicode the Kelvin sign folds to "k", but whole names are compared and no repository is
  // called just that.
  EXPECT_TRUE(store.PluginRepo("\u212A").second == false);

  store.UnsetPluginRepo("CF-COMMUNITY");
  const auto left = store.PluginRepos();
  ASSERT_EQ(left.size(), 2u);
  // Only the first of the two matching entries went; the order of the rest is unchanged.
  EXPECT_EQ(left[0].Name, "Other");
  EXPECT_EQ(left[1].URL, "https://two");

  const int saves = persistor->Saves;
  store.UnsetPluginRepo("none");
  EXPECT_EQ(persistor->Saves, saves + 1);  // no match still saves
  EXPECT_EQ(store.PluginRepos().size(), 2u);
}

TEST(NBConfig, UserFactsComeFromTheIAMToken) {
  auto persistor = std::make_shared<MemoryPersistor>();
  // {"iam_id":"iam-1","email":"a@b.c","account":{"bss":"b","ims":"77"}}
  persistor->Content =
      R"({"IAMToken":"Bearer eyJhbGciOiJub25lIn0.eyJpYW1faWQiOiJpYW0tMSIsImVtYWlsIjoiYUBiLmMiLCJhY2NvdW50Ijp7ImJzcyI6ImIiLCJpbXMiOiI3NyJ9fQ.c2ln"})";
  NBConfigStore store(persistor, nullptr);
  // The claims come from the middle part of the token, behind the "Bearer" prefix; the account ID
  // is the nested `ims` value.
  EXPECT_EQ(store.UserEmail(), "a@b.c");
  EXPECT_EQ(store.IAMID(), "iam-1");
  EXPECT_EQ(store.IMSAccountID(), "77");
  store.SetIAMToken("garbage");
  // A token without readable claims gives an empty answer, not an error.
  EXPECT_EQ(store.UserEmail(), "");
}

}  // namespace
}  // namespace config
