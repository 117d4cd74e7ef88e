/*
 * Runs a HostPluginContext over a core file and a Cloud Foundry file held in memory, and checks
 * its answers and what it writes back. Fixture puts JSON text into two MemoryPersistor objects,
 * builds the configuration over them and hands that to CreatePluginContext. The read tests compare
 * accessors with that text and with environment variables. The renewal tests queue an answer on a
 * local HTTP server, call a refresh method, then look at the request sent, the returned Result and
 * the stored tokens. Answers over the size limit come from a separate socket service.
 */
#include "plugin/plugin_context.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "common/rest/testing/recording_server.hpp"
#include "common/testing/scoped_env.hpp"
#include "common/testing/temp_dir.hpp"
#include "config/memory_persistor.hpp"
#include "config/repository.hpp"

namespace plugin {
namespace {

using common::testing::ScopedEnv;

// A context over host files held in memory.
struct Fixture {
  // The parameter `cf` hides the member of the same name, hence `this->cf`. The error callback
  // captures `this`, so a Fixture has to stay where it was built; copying or moving it would leave
  // the callback pointing at the old object.
  explicit Fixture(std::string core, std::optional<std::string> cf = std::nullopt,
                   std::string plugin_path = "/nowhere/plugins/p") {
    // Both texts are in place before the context is built, so even the first load sees them. A
    // `cf` of nullopt stands for a Cloud Foundry file with no content.
    nb->Content = std::move(core);
    this->cf->Content = std::move(cf);
    context = CreatePluginContext(plugin_path, config::NewCoreConfigFromPersistor(
                                                   this->cf, nb, [this](const common::Error& e) {
                                                     errors.push_back(e.Message());
                                                   }));
  }
  // Shared with the configuration, so a test can read the written text and the save count, or
  // replace `Content` behind the context's back.
  std::shared_ptr<config::MemoryPersistor> nb = std::make_shared<config::MemoryPersistor>();
  std::shared_ptr<config::MemoryPersistor> cf = std::make_shared<config::MemoryPersistor>();
  std::vector<std::string> errors;
  // Declared last and so destroyed first, while `errors`, which the callback writes to, still
  // exists.
  std::unique_ptr<HostPluginContext> context;
};

// Covers three states of each variable where there is a fallback: unset and empty both give the
// configured or built-in value, and other text wins. With "Trace" set to "true", an empty
// NIMBRA_TRACE still gives "true", while "/tmp/trace.log" replaces it.
TEST(PluginContextTest, EnvironmentOverridesTheConfiguration) {
  Fixture f(R"({"Trace": "true", "ColorEnabled": "false"})");
  const struct {
    const char* variable;
    std::optional<std::string> value;
    std::string (PluginContext::*read)();
    std::string expected;
  } cases[] = {
      {"NIMBRA_TRACE", std::nullopt, &PluginContext::Trace, "true"},
      {"NIMBRA_TRACE", "", &PluginContext::Trace, "true"},
      {"NIMBRA_TRACE", "/tmp/trace.log", &PluginContext::Trace, "/tmp/trace.log"},
      {"NIMBRA_COLOR", std::nullopt, &PluginContext::ColorEnabled, "false"},
      {"NIMBRA_COLOR", "", &PluginContext::ColorEnabled, "false"},
      {"NIMBRA_COLOR", "true", &PluginContext::ColorEnabled, "true"},
      {"NIMBRA_CLI", std::nullopt, &PluginContext::CLIName, "nb"},
      {"NIMBRA_CLI", "", &PluginContext::CLIName, "nb"},
      {"NIMBRA_CLI", "nimbra", &PluginContext::CLIName, "nimbra"},
      {"NIMBRA_PLUGIN_NAMESPACE", std::nullopt, &PluginContext::CommandNamespace, ""},
      {"NIMBRA_PLUGIN_NAMESPACE", "corvane", &PluginContext::CommandNamespace, "corvane"},
  };
  for (const auto& c : cases) {
    // One context serves all rows, so the test passes only if the variable is looked up at each
    // call and not once at construction.
    ScopedEnv env(c.variable, c.value);
    // The pointer names the PluginContext method, but the call is still virtual and runs the
    // HostPluginContext override.
    EXPECT_EQ(((*f.context).*c.read)(), c.expected)
        << c.variable << "=" << c.value.value_or("<unset>");
  }
  EXPECT_TRUE(f.errors.empty());
}

// Parts compare as numbers, so "0.10" is above "0.9" although it sorts lower as text. A sign is
// accepted: "+2" is 2 and "-1" is below 0, but "+-1" is no number and counts as 0. So does the
// empty middle part of "0..1", and so does a number too large to hold, which is why twenty nines
// are below "1".
TEST(PluginContextTest, CompareVersion) {
  const struct {
    const char* first;
    const char* second;
    int expected;
  } cases[] = {
      {"0.1.1", "0.1.1", 0},   {"0.1.1.0", "0.1.1", 0},
      {"0.1.1", "0.1.1.0", 0}, {"0.10", "0.9", 1},
      {"0.9", "0.10", -1},     {"0.1.a", "0.1.1", -1},
      {"", "0.1.1", -1},       {"", "", 0},
      {"1", "0.1.1", 1},       {"0.2", "0.1.1", 1},
      {"0.1.0", "0.1.1", -1},  {"0.1.+2", "0.1.1", 1},
      {"0.1.-1", "0.1.0", -1}, {"0.1.+-1", "0.1.0", 0},
      {"0..1", "0.0.1", 0},    {"99999999999999999999", "1", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersion(c.first, c.second), c.expected) << c.first << " vs " << c.second;
  }
}

// The switch lies at SDKVersion 0.1.1: from there on the core file's endpoint is used, below it
// the Cloud Foundry target. "0.2" and "1" show that shorter versions are padded with zeros, and an
// empty version counts as 0 and so as old.
TEST(PluginContextTest, APIEndpointFollowsTheFrameworkVersionOfTheCoreFile) {
  const std::string cf = R"({"ConfigVersion": 3, "Target": "https://cf", "APIVersion": "2.0"})";
  const struct {
    const char* sdk;
    const char* endpoint;
  } cases[] = {
      {"0.1.1", "https://core"}, {"0.1.2", "https://core"}, {"0.2", "https://core"},
      {"1", "https://core"},     {"0.1.0", "https://cf"},   {"0.0.9", "https://cf"},
      {"", "https://cf"},
  };
  for (const auto& c : cases) {
    // The version is part of the core file's text, so each row needs a fixture of its own.
    Fixture f(std::string(R"({"APIEndpoint": "https://core", "SDKVersion": ")") + c.sdk + "\"}",
              cf);
    EXPECT_EQ(f.context->APIEndpoint(), c.endpoint) << c.sdk;
    EXPECT_TRUE(f.context->HasAPIEndpoint());
  }
  Fixture old_without_cf(R"({"APIEndpoint": "https://core", "SDKVersion": "0.1.0"})");
  EXPECT_EQ(old_without_cf.context->APIEndpoint(), "");
  EXPECT_FALSE(old_without_cf.context->HasAPIEndpoint());
}

TEST(PluginContextTest, AnswersFromTheRepository) {
  Fixture f(R"({"IAMToken": "Bearer t", "IAMRefreshToken": "r", "IAMEndpoint": "https://iam",
               "Account": {"GUID": "a1", "Name": "acct"}, "ResourceGroup": {"GUID": "g1"},
               "RegionID": "kestrix:yp:us-south", "RegionType": "public", "Locale": "fr_FR",
               "HTTPTimeout": 30, "CheckCLIVersionDisabled": true, "SSLDisabled": true})",
            R"({"ConfigVersion": 3, "Target": "https://cf"})");
  PluginContext& c = *f.context;
  EXPECT_EQ(c.IAMToken(), "Bearer t");
  EXPECT_EQ(c.IAMRefreshToken(), "r");
  EXPECT_EQ(c.IAMEndpoint(), "https://iam");
  EXPECT_EQ(c.CurrentAccount().GUID, "a1");
  EXPECT_EQ(c.CurrentResourceGroup().GUID, "g1");
  // The cloud name is not cut out of the region ID: "kestrix:yp:us-south" gives "nimbra". The type
  // on the next line is the stored RegionType.
  EXPECT_EQ(c.CloudName(), "nimbra");
  EXPECT_EQ(c.CloudType(), "public");
  EXPECT_EQ(c.Locale(), "fr_FR");
  EXPECT_EQ(c.HTTPTimeout(), 30);
  // The stored flag has the opposite sense, so CheckCLIVersionDisabled set to true must come out
  // as false here.
  EXPECT_FALSE(c.VersionCheckEnabled());
  EXPECT_TRUE(c.IsSSLDisabled());
  EXPECT_TRUE(c.IsLoggedIn());
  // A target without an API version is not a targeted Cloud Foundry.
  EXPECT_FALSE(c.HasTargetedCF());
  // The target can still be read through CF() although HasTargetedCF() is false.
  EXPECT_EQ(c.CF().APIEndpoint(), "https://cf");
  EXPECT_TRUE(f.errors.empty());
}

TEST(PluginContextTest, PluginStoreLivesInThePluginDirectory) {
  common::testing::TempDir root;
  const std::string dir = root.Path() + "/plugins/p";
  Fixture f("{}", std::nullopt, dir);
  EXPECT_EQ(f.context->PluginDirectory(), dir);
  // Nothing is read or created until the store is used.
  EXPECT_FALSE(std::filesystem::exists(dir));
  // Set returns an error value, so false means success. This first write also has to create the
  // missing "plugins/p" directories.
  EXPECT_FALSE(f.context->PluginConfig().Set("k", "v"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/config.json"));
}

// Token refresh through a local token server that records the requests.
class PluginContextRefreshTest : public ::testing::Test {
 protected:
  // A new server for each test keeps queued answers and recorded requests from reaching the next
  // one.
  void SetUp() override { server_ = std::make_unique<common::rest::testing::RecordingServer>(); }

  // An endpoint for tests in which no request may go to the configured address: one sent there
  // would fail.
  std::string Closed() const {
    return "http://127.0.0.1:" + std::to_string(common::rest::testing::ClosedPort());
  }

  std::unique_ptr<common::rest::testing::RecordingServer> server_;
};

// Used for IAM and UAA alike. The type and the access token are stored joined by a blank, so this
// answer becomes "Bearer new.a".
const char kTokenAnswer[] =
    R"({"access_token":"new.a","refresh_token":"new.r","token_type":"Bearer"})";

TEST_F(PluginContextRefreshTest, IAMTokenWithoutEndpointSendsNothing) {
  // A value inherited from the shell running the tests would count as an endpoint and defeat this
  // case.
  ScopedEnv env("IAM_ENDPOINT", std::nullopt);
  Fixture f(R"({"IAMToken": "Bearer old.a", "IAMRefreshToken": "old.r"})");
  const int saves = f.nb->Saves;
  const common::Result<std::string> token = f.context->RefreshIAMToken();
  EXPECT_EQ(token.Err.Message(), "IAM endpoint is not set");
  EXPECT_EQ(token.Value, "");
  EXPECT_EQ(f.nb->Saves, saves);
  EXPECT_EQ(f.context->IAMToken(), "Bearer old.a");
}

TEST_F(PluginContextRefreshTest, IAMTokenIsStoredInTheCoreFile) {
  // An empty variable counts as unset, so the renewal must go to the configured endpoint.
  ScopedEnv env("IAM_ENDPOINT", "");
  Fixture f(R"({"IAMEndpoint": ")" + server_->URL() +
            R"(", "IAMToken": "Bearer old.a", "IAMRefreshToken": "old.r"})");
  server_->Expect({200, {{"Content-Type", "application/json"}}, kTokenAnswer});
  // Loads the configuration before the saves are counted, so that a save made while loading could
  // not be taken for the renewal's.
  f.context->IAMToken();
  const int saves = f.nb->Saves;
  const common::Result<std::string> token = f.context->RefreshIAMToken();
  ASSERT_FALSE(token.Err) << token.Err.Message();
  EXPECT_EQ(token.Value, "Bearer new.a");
  EXPECT_EQ(f.nb->Saves, saves + 1);  // both tokens in one save

  const common::rest::testing::Received request = server_->Next();
  EXPECT_EQ(request.Method, "POST");
  EXPECT_EQ(request.Target, "/identity/token");
  EXPECT_EQ(request.Body, "grant_type=refresh_token&refresh_token=old.r&response_type=cloud_iam");

  // The context's answers and the persisted text are checked separately: tokens updated in memory
  // alone would be lost to the next command.
  EXPECT_EQ(f.context->IAMToken(), "Bearer new.a");
  EXPECT_EQ(f.context->IAMRefreshToken(), "new.r");
  ASSERT_TRUE(f.nb->Content);
  EXPECT_NE(f.nb->Content->find(R"("IAMToken": "Bearer new.a")"), std::string::npos);
  EXPECT_NE(f.nb->Content->find(R"("IAMRefreshToken": "new.r")"), std::string::npos);
  EXPECT_TRUE(f.errors.empty());
}

// The configured endpoint is a closed port, so a successful renewal proves that the variable was
// used. IAMEndpoint() must go on giving the configured value.
TEST_F(PluginContextRefreshTest, IAMEndpointVariableRedirectsOnlyTheRefresh) {
  const std::string configured = Closed();
  ScopedEnv env("IAM_ENDPOINT", server_->URL());
  Fixture f(R"({"IAMEndpoint": ")" + configured + R"(", "IAMRefreshToken": "old.r"})");
  server_->Expect({200, {{"Content-Type", "application/json"}}, kTokenAnswer});
  const common::Result<std::string> token = f.context->RefreshIAMToken();
  ASSERT_FALSE(token.Err) << token.Err.Message();
  EXPECT_EQ(server_->Next().Target, "/identity/token");
  EXPECT_EQ(f.context->IAMEndpoint(), configured);
}

TEST_F(PluginContextRefreshTest, FailedIAMRefreshKeepsTheStoredTokens) {
  ScopedEnv env("IAM_ENDPOINT", std::nullopt);
  Fixture f(R"({"IAMEndpoint": ")" + server_->URL() +
            R"(", "IAMToken": "Bearer old.a", "IAMRefreshToken": "old.r"})");
  server_->Expect({400,
                   {{"Content-Type", "application/json"}},
                   R"({"errorCode":"NBNIM0407E","errorMessage":"expired"})"});
  const common::Result<std::string> token = f.context->RefreshIAMToken();
  // The text after the colon is the service's own errorMessage, and the token in the Result stays
  // empty.
  EXPECT_EQ(token.Err.Message(), "Invalid token: expired");
  EXPECT_EQ(token.Value, "");
  server_->Next();
  EXPECT_EQ(f.context->IAMToken(), "Bearer old.a");
  EXPECT_EQ(f.context->IAMRefreshToken(), "old.r");
}

TEST_F(PluginContextRefreshTest, IAMAnswerWithoutTokensStoresWhatItMust) {
  ScopedEnv env("IAM_ENDPOINT", std::nullopt);
  const char kUnusable[] = "the token service answered without a usable access token";
  const struct {
    const char* name;
    const char* answer;
    const char* error;
    const char* token;
    const char* refresh;
  } cases[] = {
      // Stored, the answer {} would have logged the user out.
      {"no access token", R"({"refresh_token":"new.r","token_type":"Bearer"})", kUnusable,
       "Bearer old.a", "old.r"},
      {"empty object", "{}", kUnusable, "Bearer old.a", "old.r"},
      // Stored, a line break would have broken the header of every later request.
      {"line break in the type", R"({"access_token":"new.a","token_type":"Bearer\r\nX-Evil: 1"})",
       kUnusable, "Bearer old.a", "old.r"},
      {"NUL in the access token", R"({"access_token":"new\u0000a","token_type":"Bearer"})",
       kUnusable, "Bearer old.a", "old.r"},
      {"tab in the refresh token",
       R"({"access_token":"new.a","refresh_token":"new\tr","token_type":"Bearer"})", kUnusable,
       "Bearer old.a", "old.r"},
      {"DEL in the access token", R"({"access_token":"new\u007fa","token_type":"Bearer"})",
       kUnusable, "Bearer old.a", "old.r"},
      {"no refresh token", R"({"access_token":"new.a","token_type":"Bearer"})", "", "Bearer new.a",
       "old.r"},
  };
  for (const auto& c : cases) {
    Fixture f(R"({"IAMEndpoint": ")" + server_->URL() +
              R"(", "IAMToken": "Bearer old.a", "IAMRefreshToken": "old.r"})");
    f.context->IAMToken();
    const int saves = f.nb->Saves;
    // The answer is queued first because RefreshIAMToken blocks this thread until the request is
    // done.
    server_->Expect({200, {{"Content-Type", "application/json"}}, c.answer});
    const common::Result<std::string> token = f.context->RefreshIAMToken();
    server_->Next();
    EXPECT_EQ(token.Err.Message(), c.error) << c.name;
    // A refused answer must cause no save at all, not even one that writes the old tokens again.
    EXPECT_EQ(f.nb->Saves, saves + (token.Err ? 0 : 1)) << c.name;
    EXPECT_EQ(f.context->IAMToken(), c.token) << c.name;
    EXPECT_EQ(f.context->IAMRefreshToken(), c.refresh) << c.name;
  }
}

// Commands started together wait for one another's renewal: one that finds
// the login renewed once it holds the lock uses that login and asks for
// nothing (a refresh token may be good for one use only).
TEST_F(PluginContextRefreshTest, ALoginRenewedMeanwhileIsUsedAsItIs) {
  ScopedEnv env("IAM_ENDPOINT", std::nullopt);
  Fixture f(R"({"IAMEndpoint": ")" + server_->URL() +
            R"(", "IAMToken": "Bearer old.a", "IAMRefreshToken": "old.r"})");
  // Makes the context hold the old login. The text replaced next then looks like another process's
  // write, which the renewal can notice only by reading the file again and comparing.
  EXPECT_EQ(f.context->IAMToken(), "Bearer old.a");
  f.nb->Content = R"({"IAMEndpoint": ")" + server_->URL() +
                  R"(", "IAMToken": "Bearer other.a", "IAMRefreshToken": "other.r"})";
  const std::string before = *f.nb->Content;
  const common::Result<std::string> token = f.context->RefreshIAMToken();
  ASSERT_FALSE(token.Err) << token.Err.Message();
  EXPECT_EQ(token.Value, "Bearer other.a");
  EXPECT_EQ(f.context->IAMRefreshToken(), "other.r");
  // Taking over the other login must not write the file.
  EXPECT_EQ(*f.nb->Content, before);

  // The server was asked nothing: the next request it records is this one.
  server_->Expect({200, {{"Content-Type", "application/json"}}, kTokenAnswer});
  // The file has not changed since the last call, so this time a request is sent, and it carries
  // the refresh token that was taken over.
  ASSERT_FALSE(f.context->RefreshIAMToken().Err);
  EXPECT_EQ(server_->Next().Body,
            "grant_type=refresh_token&refresh_token=other.r&response_type=cloud_iam");
}

TEST_F(PluginContextRefreshTest, UAATokenIsStoredInTheCloudFoundryFile) {
  {
    // A target without an APIVersion does not count as an endpoint, so the renewal fails although
    // "Target" is set.
    Fixture untargeted("{}", R"({"ConfigVersion": 3, "Target": "https://cf"})");
    EXPECT_EQ(untargeted.context->CF().RefreshUAAToken().Err.Message(),
              "CloudFoundry API endpoint is not set");
  }
  Fixture f("{}", R"({"ConfigVersion": 3, "Target": "https://cf", "APIVersion": "2.0",
                      "AuthorizationEndpoint": ")" +
                      server_->URL() + R"(", "RefreshToken": "old.r"})");
  server_->Expect({200, {{"Content-Type", "application/json"}}, kTokenAnswer});
  const common::Result<std::string> token = f.context->CF().RefreshUAAToken();
  ASSERT_FALSE(token.Err) << token.Err.Message();
  EXPECT_EQ(token.Value, "Bearer new.a");
  const common::rest::testing::Received request = server_->Next();
  EXPECT_EQ(request.Target, "/oauth/token");
  EXPECT_EQ(f.context->CF().UAAToken(), "Bearer new.a");
  EXPECT_EQ(f.context->CF().UAARefreshToken(), "new.r");
  ASSERT_TRUE(f.cf->Content);
  EXPECT_NE(f.cf->Content->find(R"("RefreshToken": "new.r")"), std::string::npos);
}

// A token service that answers every request with a valid token answer of
// 2 MiB (too large for the recording server's queue), then closes.
class OversizedTokenService {
 public:
  // The port is left at 0, so the system picks a free one and getsockname reads it back for the
  // URL. The thread starts last because Serve uses the listening socket.
  OversizedTokenService() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(listener_, 4);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    thread_ = std::thread([this] { Serve(); });
  }
  // Shutting down the listener makes the waiting accept fail, which ends Serve. The join is
  // required: destroying a std::thread that is still joinable ends the program.
  ~OversizedTokenService() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  const std::string& URL() const { return url_; }

 private:
  void Serve() {
    // The token alone has 2 << 20 = 2097152 characters, twice the limit of 1048576 bytes. The JSON
    // is otherwise well formed, so only its size can be the ground for refusal.
    const std::string body =
        R"({"access_token":")" + std::string(2 << 20, 'a') + R"(","token_type":"Bearer"})";
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
        "Connection: close\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    for (;;) {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      std::string request;
      char buf[4096];
      ssize_t n = 0;
      // Reads up to the blank line that ends the request header; the client closing early or a
      // read error ends the loop too.
      while (request.find("\r\n\r\n") == std::string::npos &&
             (n = ::read(connection, buf, sizeof buf)) > 0) {
        request.append(buf, static_cast<size_t>(n));
      }
      // The client may stop reading early: no SIGPIPE for that.
      (void)!::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
      // The rest of the request is read before the close, which would
      // otherwise reset the connection under the answer.
      ::shutdown(connection, SHUT_WR);
      // Waits until the client closes its side or the connection fails.
      while (::read(connection, buf, sizeof buf) > 0) {
      }
      ::close(connection);
    }
  }

  int listener_ = -1;
  std::string url_;
  std::thread thread_;
};

// Both token services' renewals follow the same rules: an answer too large
// to be a token is refused as it arrives and nothing is stored.
TEST(PluginContextTest, OversizedTokenAnswersAreRefused) {
  ScopedEnv env("IAM_ENDPOINT", std::nullopt);
  const OversizedTokenService service;
  // The lambdas capture nothing and so convert to plain function pointers, which lets one loop
  // drive both renewals.
  const struct {
    const char* name;
    common::Result<std::string> (*refresh)(HostPluginContext&);
    std::string (*stored)(HostPluginContext&);
  } cases[] = {
      {"IAM", [](HostPluginContext& c) { return c.RefreshIAMToken(); },
       [](HostPluginContext& c) { return c.IAMRefreshToken(); }},
      {"UAA", [](HostPluginContext& c) { return c.CF().RefreshUAAToken(); },
       [](HostPluginContext& c) { return c.CF().UAARefreshToken(); }},
  };
  for (const auto& c : cases) {
    // Both files name the same service, and each row starts from fresh files, so the IAM row
    // cannot influence the UAA row.
    Fixture f(R"({"IAMEndpoint": ")" + service.URL() +
                  R"(", "IAMToken": "Bearer old.a", "IAMRefreshToken": "old.r"})",
              R"({"ConfigVersion": 3, "Target": "https://cf", "APIVersion": "2.0",
                  "AuthorizationEndpoint": ")" +
                  service.URL() + R"(", "RefreshToken": "old.r"})");
    const common::Result<std::string> token = c.refresh(*f.context);
    // Only the end of the message is compared, so each renewal may put its own text in front. The
    // failure output is cut to 200 characters in case the message holds the huge answer.
    EXPECT_TRUE(token.Err.Message().ends_with("the answer is larger than 1048576 bytes"))
        << c.name << ": " << token.Err.Message().substr(0, 200);
    EXPECT_EQ(c.stored(*f.context), "old.r") << c.name;
  }
}

}  // namespace
}  // namespace plugin
