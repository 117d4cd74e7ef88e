/*
 * Runs the configuration repository over two in-memory persistors, one holding the core file and
 * one the Cloud Foundry file, and checks what each call stores, returns and reports. Most cases
 * start from a Fixture and work through its repository. Cases that need existing file content or
 * another error handler change the persistors first and then build a second repository over them,
 * because a store reads its file on first use. The last case works on real files in a temporary
 * directory.
 */
#include "config/repository.hpp"

#include <gtest/gtest.h>

#include "common/testing/scoped_env.hpp"
#include "config/memory_persistor.hpp"
#include "config/store_test_support.hpp"

namespace config {
namespace {

using namespace config::testing;

// Members are initialised in declaration order, so the persistors and `errors` must stay above
// `repo`, which is built from them. The handler holds the address of `errors`; a copied Fixture
// would still report into the original.
struct Fixture {
  std::shared_ptr<MemoryPersistor> cf = std::make_shared<MemoryPersistor>();
  std::shared_ptr<MemoryPersistor> nb = std::make_shared<MemoryPersistor>();
  Errors errors;
  std::shared_ptr<ReadWriter> repo = NewCoreConfigFromPersistor(cf, nb, errors.Handler());
};

TEST(Repository, CloudNameFromTheRegionID) {
  // An ID names a cloud only when it has exactly three parts between colons. The first part is the
  // name, except for "kestrix", where the second part decides: "yp" gives "nimbra", the "ys" forms
  // give "staging", and "dp" gives nothing. Case matters, so "Kestrix:yp:x" is taken as an
  // ordinary name.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"kestrix:yp:us-south", "nimbra"},
      {"kestrix:ys1:eu-gb", "staging"},
      {"kestrix:ysx:y", "staging"},
      {"kestrix:YP:x", ""},
      {"kestrix:dp:x", ""},
      {"acme:dedicated:x", "acme"},
      {"Kestrix:yp:x", "Kestrix"},
      {"kestrix:yp", ""},
      {"kestrix:yp:a:b", ""},
      {"::", ""},
  };
  for (const auto& [id, want] : cases) {
    Fixture f;
    f.repo->SetRegion({id, "name", "public"});
    EXPECT_EQ(f.repo->CloudName(), want) << id;
    // The type is the region's own third field and does not depend on whether the ID could be
    // read.
    EXPECT_EQ(f.repo->CloudType(), "public");
  }
}

TEST(Repository, EveryCoreOperationReachesTheCoreStore) {
  Fixture f;
  auto& r = *f.repo;
  r.SetAPIEndpoint("api");
  r.SetConsoleEndpoint("console");
  r.SetIAMEndpoint("iam");
  r.SetIAMToken("bearer t");
  r.SetIAMRefreshToken("refresh");
  r.SetAccount({"acc", "n", "o"});
  r.SetResourceGroup({"g", "group", "s", true, "q"});
  r.SetRegion({"kestrix:yp:x", "x", "public"});
  r.SetPluginRepo({"Repo", "url"});
  r.SetHTTPTimeout(30);
  r.SetCLIInfoEndpoint("info");
  r.SetCheckCLIVersionDisabled(true);
  r.SetUsageStatsDisabled(true);
  r.SetSSLDisabled(true);
  r.SetColorEnabled("true");
  r.SetTrace("trace");
  r.SetLocale("ko_KR");

  EXPECT_EQ(r.APIEndpoint(), "api");
  EXPECT_TRUE(r.HasAPIEndpoint());
  EXPECT_EQ(r.ConsoleEndpoint(), "console");
  EXPECT_EQ(r.IAMEndpoint(), "iam");
  EXPECT_EQ(r.IAMToken(), "bearer t");
  EXPECT_EQ(r.IAMRefreshToken(), "refresh");
  EXPECT_TRUE(r.IsLoggedIn());
  // "bearer t" has no payload segment, so there are no claims to take these three values from. The
  // token still counts as a login.
  EXPECT_EQ(r.IAMID(), "");
  EXPECT_EQ(r.IMSAccountID(), "");
  EXPECT_EQ(r.UserEmail(), "");
  EXPECT_EQ(r.CurrentAccount(), (config::Account{"acc", "n", "o"}));
  EXPECT_TRUE(r.HasTargetedAccount());
  EXPECT_EQ(r.CurrentResourceGroup().Name, "group");
  EXPECT_TRUE(r.HasTargetedResourceGroup());
  EXPECT_EQ(r.CurrentRegion().Name, "x");
  // Repository names match without regard to case: stored as "Repo", found as "repo" and removed
  // below as "REPO".
  EXPECT_TRUE(r.PluginRepo("repo").second);
  EXPECT_EQ(r.PluginRepos().size(), 1u);
  EXPECT_EQ(r.HTTPTimeout(), 30);
  EXPECT_EQ(r.CLIInfoEndpoint(), "info");
  EXPECT_TRUE(r.CheckCLIVersionDisabled());
  EXPECT_TRUE(r.UsageStatsDisabled());
  EXPECT_TRUE(r.IsSSLDisabled());
  EXPECT_EQ(r.ColorEnabled(), "true");
  EXPECT_EQ(r.Trace(), "trace");
  EXPECT_EQ(r.Locale(), "ko_KR");
  // Nothing above sets this value; it is the text of Version in version.hpp.
  EXPECT_EQ(r.SDKVersion(), "0.1.1");
  r.UnsetPluginRepo("REPO");
  EXPECT_TRUE(r.PluginRepos().empty());
  EXPECT_TRUE(f.errors.Messages.empty());
}

TEST(Repository, SharedSettingsGoToBothFilesButAreReadFromTheCore) {
  Fixture f;
  f.repo->SetLocale("fr_FR");
  f.repo->SetSSLDisabled(true);
  f.repo->SetColorEnabled("false");
  f.repo->SetTrace("true");
  // Dereferencing Content relies on the setters above having saved to both persistors.
  for (const auto& content : {*f.nb->Content, *f.cf->Content}) {
    EXPECT_NE(content.find(R"("Locale": "fr_FR")"), std::string::npos);
    EXPECT_NE(content.find(R"("SSLDisabled": true)"), std::string::npos);
    EXPECT_NE(content.find(R"("ColorEnabled": "false")"), std::string::npos);
    EXPECT_NE(content.find(R"("Trace": "true")"), std::string::npos);
  }

  // A Cloud Foundry file changed by hand does not change what is read.
  Fixture g;
  g.nb->Content = R"({"Locale":"fr_FR"})";
  g.cf->Content = R"({"ConfigVersion":3,"Locale":"de_DE","Trace":"x"})";
  // Built only after both contents are in place, so that its stores load them on first use.
  g.repo = NewCoreConfigFromPersistor(g.cf, g.nb, nullptr);
  EXPECT_EQ(g.repo->Locale(), "fr_FR");
  // The core file has no Trace, and the "x" in the Cloud Foundry file is not used as a fallback.
  EXPECT_EQ(g.repo->Trace(), "");
}

TEST(Repository, ResetsChangeBothFiles) {
  Fixture f;
  f.repo->SetAPIEndpoint("api");
  f.repo->SetIAMToken("bearer t");
  f.repo->SetAccount({"acc", "", ""});
  // This is the store the repository itself works on, so the resets below show up through `cf`
  // without fetching it again.
  auto cf = f.repo->CFConfig();
  cf->SetAPIEndpoint("cf-api");
  cf->SetAPIVersion("3");
  cf->SetUAAToken("bearer u");
  cf->SetOrganization({"o", "org", {}});
  cf->SetSpace({"s", "space", false});

  f.repo->ClearSession();
  EXPECT_EQ(f.repo->IAMToken(), "");
  EXPECT_EQ(f.repo->CurrentAccount().GUID, "");
  EXPECT_EQ(cf->UAAToken(), "");
  EXPECT_FALSE(cf->HasTargetedOrganization());
  EXPECT_FALSE(cf->HasTargetedSpace());
  // Clearing the session drops tokens, account, organization and space, but both API targets
  // survive it.
  EXPECT_EQ(f.repo->APIEndpoint(), "api");
  EXPECT_TRUE(f.repo->HasTargetedCF());

  // The tokens are set again to show that UnsetAPI is the reverse of ClearSession: the endpoints
  // go and the tokens stay.
  f.repo->SetIAMToken("bearer t2");
  cf->SetUAAToken("bearer u2");
  f.repo->UnsetAPI();
  EXPECT_EQ(f.repo->APIEndpoint(), "");
  EXPECT_EQ(cf->APIEndpoint(), "");
  EXPECT_FALSE(f.repo->HasTargetedCF());
  EXPECT_EQ(f.repo->IAMToken(), "bearer t2");
  EXPECT_EQ(cf->UAAToken(), "bearer u2");
}

TEST(Repository, HasTargetedCFNeedsTargetAndAPIVersion) {
  Fixture f;
  f.cf->Content = R"({"ConfigVersion":3,"Target":"https://api.cf"})";
  f.repo = NewCoreConfigFromPersistor(f.cf, f.nb, nullptr);
  EXPECT_FALSE(f.repo->HasTargetedCF());
  f.repo->CFConfig()->SetAPIVersion("3.0");
  EXPECT_TRUE(f.repo->HasTargetedCF());
  EXPECT_EQ(f.repo->CFConfig(), f.repo->CFConfig());  // always the same store
}

TEST(Repository, AFailedCoreSaveIsReportedBeforeTheCloudFoundryFileIsTouched) {
  Fixture f;
  // Uses both stores once while saving still works, so that creating the files falls outside the
  // errors and saves counted below.
  f.repo->Locale();
  f.repo->CFConfig()->APIEndpoint();
  f.nb->SaveError = common::Error("core save failed");
  // No save count can be -1, so the comparison below also fails if the handler is never called.
  int cf_saves_at_error = -1;
  f.repo = NewCoreConfigFromPersistor(f.cf, f.nb, [&](const common::Error& err) {
    f.errors.Messages.push_back(err.Message());
    cf_saves_at_error = f.cf->Saves;
  });
  const int cf_saves_before = f.cf->Saves;
  f.repo->SetLocale("it_IT");
  EXPECT_EQ(f.errors.Messages, std::vector<std::string>{"core save failed"});
  // Equal counts mean that the Cloud Foundry file had not been saved when the error arrived.
  EXPECT_EQ(cf_saves_at_error, cf_saves_before);
  // The handler returned, so the Cloud Foundry change is made as well.
  EXPECT_NE(f.cf->Content->find(R"("Locale": "it_IT")"), std::string::npos);
}

class RepositoryDiskTest : public TempDirTest {};

TEST_F(RepositoryDiskTest, FilesAreCreatedOnlyWhenTheirStoreIsFirstUsed) {
  Errors errors;
  std::shared_ptr<ReadWriter> repo;
  {
    // The variable is set only while the repository is built. Later reads must still land under
    // `root_`, so the paths have to be fixed at construction.
    common::testing::ScopedEnv home("NIMBRA_HOME", root_);
    repo = NewCoreConfig(errors.Handler());
  }

  EXPECT_FALSE(Exists(root_ + "/.nimbra"));
  repo->Locale();
  EXPECT_TRUE(Exists(root_ + "/.nimbra/config.json"));
  // Reading a core setting must not create the Cloud Foundry directory; the first read through
  // CFConfig does.
  EXPECT_FALSE(Exists(root_ + "/.nimbra/.cf"));
  repo->CFConfig()->Username();
  EXPECT_EQ(ReadFile(root_ + "/.nimbra/.cf/config.json"), Golden("cf_default.json"));
  EXPECT_TRUE(errors.Messages.empty());
}

}  // namespace
}  // namespace config
