/*
 * Runs the Cloud Foundry store first against real files in a temporary directory, then over an
 * in-memory persistor. The disk tests follow one path: put a file in place or leave it missing,
 * build a store, let its first access load, then compare the file's text after a setter. They turn
 * on the difference between two kinds of save: most setters write the encoded record, while the
 * token setters write the raw object. A second store over the same path shares no memory with the
 * first, so it sees only what reached the file.
 */
#include "config/cf_config.hpp"

#include <gtest/gtest.h>

#include "config/disk_persistor.hpp"
#include "config/memory_persistor.hpp"
#include "config/store_test_support.hpp"

namespace config {
namespace {

using namespace config::testing;

// The quota's first member, its GUID, is empty while its other members are set; the quota test
// depends on that mix.
const config::OrganizationFields kOrg{
    "org-guid", "my-org", {"", "default", 10240, -1, 1000, 100, true, -1}};

class CFConfigDiskTest : public TempDirTest {
 protected:
  std::string Path() const { return root_ + "/.nimbra/.cf/config.json"; }
  // Each call builds an independent store with its own persistor, but they all report to the same
  // errors_, so one check at the end of a test covers every store it made.
  std::shared_ptr<CFConfigStore> Store() {
    return std::make_shared<CFConfigStore>(std::make_shared<DiskPersistor>(Path()),
                                           errors_.Handler());
  }
  void Seed(const std::string& content) {
    // No store has loaded yet at this point, so the directories that DiskPersistor::Load would
    // create are not there.
    std::filesystem::create_directories(root_ + "/.nimbra/.cf");
    WriteFile(Path(), content);
  }

  Errors errors_;
};

TEST_F(CFConfigDiskTest, WithoutAFileTheDefaultsIncludeTheCommunityRepository) {
  auto store = Store();
  // Construction only asks whether the file exists, so not even the directory has been made.
  EXPECT_FALSE(Exists(root_ + "/.nimbra"));
  // This getter triggers the first load. The file is missing, so Load saves the starting record,
  // and a mere read leaves a complete file behind.
  EXPECT_EQ(store->APIEndpoint(), "");
  EXPECT_EQ(ReadFile(Path()), Golden("cf_default.json"));
  EXPECT_TRUE(errors_.Messages.empty());
}

TEST_F(CFConfigDiskTest, AnExistingFileIsNotSeeded) {
  // The file has no PluginRepos key. The community repository is only for a missing file, so the
  // list must stay unset and be written as null.
  Seed(R"({"ConfigVersion":3,"Target":"https://api.cf"})");
  auto store = Store();
  store->SetAPIVersion("3.0");
  const auto text = ReadFile(Path());
  EXPECT_NE(text.find(R"("PluginRepos": null)"), std::string::npos);
  // Unmarshal decodes over the values the record already has, so a key missing from a version 3
  // file keeps the store's starting value.
  EXPECT_NE(text.find(R"("UAAOAuthClient": "cf")"), std::string::npos);  // default kept
  EXPECT_TRUE(store->HasAPIEndpoint());
}

TEST_F(CFConfigDiskTest, AQuotaWithoutGuidKeepsItsOwnKeysThroughBothKindsOfSave) {
  auto store = Store();
  store->SetOrganization(kOrg);
  // This save encodes the whole record; the token save below writes the raw object, which the
  // record save has just replaced with the same content.
  EXPECT_EQ(ReadFile(Path()), Golden("cf_quota_without_guid.json"));
  store->SetUAAToken("bearer t");
  EXPECT_EQ(ReadFile(Path()), Golden("cf_quota_raw_save.json"));

  // Read back by a new store, the values are unchanged.
  auto again = Store();
  EXPECT_EQ(again->CurrentOrganization(), kOrg);
  EXPECT_EQ(again->UAAToken(), "bearer t");
}

TEST_F(CFConfigDiskTest, AFileOfAnotherVersionReadsAsEmptyUntilTheNextSave) {
  const std::string old = R"({"ConfigVersion":2,"Target":"https://api.old","APIVersion":"2.0",)"
                          R"("AccessToken":"bearer old","Extra":true})";
  Seed(old);
  auto store = Store();
  EXPECT_EQ(store->APIEndpoint(), "");
  EXPECT_FALSE(store->HasAPIEndpoint());
  EXPECT_FALSE(store->IsLoggedIn());
  // Unmarshal reports success for another version, so Load does not go on to its repair and save,
  // and the old bytes stay.
  EXPECT_EQ(ReadFile(Path()), old);

  // A token save writes Raw. For version 2, Unmarshal filled Raw with the encoding of an empty
  // record, so the new file has every known key and nothing of the old one.
  store->SetUAAToken("bearer new");
  const auto text = ReadFile(Path());
  EXPECT_NE(text.find(R"("ConfigVersion": 3)"), std::string::npos);
  EXPECT_NE(text.find(R"("AccessToken": "bearer new")"), std::string::npos);
  EXPECT_NE(text.find(R"("Target": "")"), std::string::npos);
  // The record is reset to a default-constructed one, which also drops the "cf" client the store
  // began with.
  EXPECT_NE(text.find(R"("UAAOAuthClient": "")"), std::string::npos);  // empty record
  EXPECT_EQ(text.find("Extra"), std::string::npos);

  // Without the key, decoding leaves ConfigVersion as it was, which is not 3, so the file is
  // treated like one of another version.
  Seed(R"({"Target":"https://api.none"})");  // no version at all
  auto unversioned = Store();
  // This takes the other path: the field setter saves through Marshal, which stamps version 3 and
  // encodes the emptied record.
  unversioned->SetAPIVersion("3");
  const auto full = ReadFile(Path());
  EXPECT_NE(full.find(R"("ConfigVersion": 3)"), std::string::npos);
  EXPECT_NE(full.find(R"("Target": "")"), std::string::npos);
  EXPECT_NE(full.find(R"("PluginRepos": null)"), std::string::npos);
  EXPECT_TRUE(errors_.Messages.empty());
}

TEST_F(CFConfigDiskTest, TokenSavesKeepUnknownKeys) {
  // Extra lists "b" before "a" on purpose: the raw object is written with sorted keys, so the
  // expected text below has them swapped.
  Seed(R"({"ConfigVersion":3,"Target":"t","Extra":{"b":1,"a":2}})");
  auto store = Store();
  store->SetUAARefreshToken("r");
  const auto text = ReadFile(Path());
  // Only RefreshToken is added. Known fields the file lacked are not filled in, because the raw
  // object is saved and not the record.
  EXPECT_EQ(text,
            "{\n  \"ConfigVersion\": 3,\n  \"Extra\": {\n    \"a\": 2,\n    \"b\": 1\n  },\n"
            "  \"RefreshToken\": \"r\",\n  \"Target\": \"t\"\n}");
  // A record save encodes just the fields in Fields() and makes that the new Raw, so Extra is gone
  // for later token saves too.
  store->SetSpace({"s", "space", true});
  EXPECT_EQ(ReadFile(Path()).find("Extra"), std::string::npos);
}

TEST(CFConfig, SettersAndResets) {
  auto persistor = std::make_shared<MemoryPersistor>();
  CFConfigStore store(persistor, nullptr);
  store.SetAPIEndpoint("https://api");
  EXPECT_FALSE(store.HasAPIEndpoint());  // no API version yet
  store.SetAPIVersion("3.1");
  EXPECT_TRUE(store.HasAPIEndpoint());
  store.SetAuthenticationEndpoint("https://login");
  store.SetDopplerEndpoint("wss://doppler");
  store.SetLoggregatorEndpoint("wss://log");
  store.SetRoutingAPIEndpoint("https://routing");
  store.SetUAAEndpoint("https://uaa");
  store.SetSSHOAuthClient("ssh-proxy");
  store.SetMinCFCLIVersion("6.0");
  store.SetMinRecommendedCFCLIVersion("6.5");
  store.SetUAAToken("bearer a");
  store.SetUAARefreshToken("r");
  store.SetOrganization(kOrg);
  // A GUID without a name does not count as a targeted space.
  store.SetSpace({"s", "", true});
  EXPECT_TRUE(store.HasTargetedOrganization());
  EXPECT_FALSE(store.HasTargetedSpace());
  store.SetSpace({"s", "dev", true});
  EXPECT_TRUE(store.HasTargetedSpace());
  EXPECT_TRUE(store.IsLoggedIn());
  EXPECT_EQ(store.AuthenticationEndpoint(), "https://login");
  EXPECT_EQ(store.UAAEndpoint(), "https://uaa");
  EXPECT_EQ(store.MinCFCLIVersion(), "6.0");
  EXPECT_EQ(store.MinRecommendedCFCLIVersion(), "6.5");

  store.ClearSession();
  EXPECT_EQ(store.UAAToken(), "");
  EXPECT_EQ(store.UAARefreshToken(), "");
  EXPECT_EQ(store.CurrentOrganization(), config::OrganizationFields{});
  EXPECT_EQ(store.CurrentSpace(), config::SpaceFields{});
  EXPECT_EQ(store.DopplerEndpoint(), "wss://doppler");

  // ClearSession emptied the token and space, so they are set again to show that UnsetAPI leaves
  // both alone.
  store.SetUAAToken("bearer b");
  store.SetSpace({"s", "dev", false});
  store.UnsetAPI();
  for (const auto& v : {store.APIEndpoint(), store.APIVersion(), store.AuthenticationEndpoint(),
                        store.UAAEndpoint(), store.RoutingAPIEndpoint(),
                        store.LoggregatorEndpoint(), store.DopplerEndpoint()}) {
    EXPECT_EQ(v, "");
  }
  EXPECT_EQ(store.UAAToken(), "bearer b");
  EXPECT_EQ(store.CurrentSpace().Name, "dev");
  EXPECT_EQ(store.SSHOAuthClient(), "ssh-proxy");
  EXPECT_EQ(store.MinCFCLIVersion(), "6.0");

  store.SetSSLDisabled(true);
  store.SetTrace("true");
  store.SetColorEnabled("false");
  store.SetLocale("ja_JP");
  EXPECT_TRUE(store.IsSSLDisabled());
  EXPECT_EQ(store.Trace(), "true");
  EXPECT_EQ(store.ColorEnabled(), "false");
  EXPECT_EQ(store.Locale(), "ja_JP");
}

TEST(CFConfig, UserFactsComeFromTheUAAToken) {
  auto persistor = std::make_shared<MemoryPersistor>();
  // {"user_name":"u1","email":"u@cf","user_id":"guid-1"}
  persistor->Content =
      R"({"ConfigVersion":3,"AccessToken":"bearer h.eyJ1c2VyX25hbWUiOiJ1MSIsImVtYWlsIjoidUBjZiIsInVzZXJfaWQiOiJndWlkLTEifQ.s"})";
  // The middle part of the stored token is the Base64 text of the claims shown above; the single
  // letters around it only fill the places of header and signature.
  CFConfigStore store(persistor, nullptr);
  EXPECT_EQ(store.Username(), "u1");
  EXPECT_EQ(store.UserEmail(), "u@cf");
  EXPECT_EQ(store.UserGUID(), "guid-1");
}

TEST(CFConfig, CreationOnlyAsksWhetherTheFileExists) {
  auto persistor = std::make_shared<MemoryPersistor>();
  CFConfigStore store(persistor, nullptr);
  // The sum is zero only if neither counter moved; loading waits for the first access.
  EXPECT_EQ(persistor->Loads + persistor->Saves, 0);
}

}  // namespace
}  // namespace config
