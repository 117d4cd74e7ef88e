#include "corvane/login_renewal.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <limits>

#include "common/rest/trace_log.hpp"
#include "common/testing/scoped_env.hpp"
#include "common/testing/temp_dir.hpp"
#include "corvane/corvane_plugin.hpp"
#include "plugin/plugin_context_test_support.hpp"
#include "terminal/color.hpp"
#include "terminal/color_state_test_support.hpp"

namespace corvane {
namespace {

std::string Base64Url(std::string_view bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const unsigned char c : bytes) {
    bits = (bits << 8) | c;
    count += 8;
    while (count >= 6) {
      out += kAlphabet[(bits >> (count - 6)) & 0x3F];
      count -= 6;
    }
  }
  if (count > 0) out += kAlphabet[(bits << (6 - count)) & 0x3F];
  return out;
}

// A stored token whose payload holds `claims`.
std::string Token(const std::string& claims) {
  return "Bearer " + Base64Url(R"({"alg":"RS256"})") + "." + Base64Url(claims) + ".c2ln";
}

std::string ExpiringAt(int64_t exp) { return Token(R"({"exp":)" + std::to_string(exp) + "}"); }

TEST(LoginRenewal, RenewsWithinAMinuteOfExpiryWhenItCan) {
  const int64_t now = 1'700'000'000;
  const struct {
    const char* name;
    std::string token;
    const char* refresh;
    bool renew;
  } cases[] = {
      {"61 seconds left", ExpiringAt(now + 61), "r", false},
      {"60 seconds left", ExpiringAt(now + 60), "r", true},
      {"expired", ExpiringAt(now - 3600), "r", true},
      {"expired long before the epoch", ExpiringAt(std::numeric_limits<int64_t>::min()), "r", true},
      {"far future", ExpiringAt(std::numeric_limits<int64_t>::max()), "r", false},
      {"no refresh token", ExpiringAt(now - 1), "", false},
      {"no expiry claim", Token(R"({"iam_id":"x"})"), "r", false},
      {"opaque token", "Bearer opaque", "r", false},
      {"no token", "", "r", false},
  };
  for (const auto& c : cases) EXPECT_EQ(NeedsRenewal(c.token, c.refresh, now), c.renew) << c.name;
}

TEST(LoginRenewal, FailureIsOneLineWithoutTheTokens) {
  EXPECT_EQ(RenewalFailure("Invalid token: r-secret of Bearer a-secret\nnext", "Bearer a-secret",
                           "r-secret"),
            "The expired login could not be renewed: Invalid token: [PRIVATE DATA HIDDEN] of "
            "Bearer [PRIVATE DATA HIDDEN] next\n");
  // The refresh token in the forms an answer may repeat it in, and the
  // user information of the endpoint a transport quotes.
  const char* refresh = "abc+def/ghi=jkl~secret";
  for (const char* reason :
       {"refresh_token=abc%2Bdef%2Fghi%3Djkl~secret", R"({"t":"abc+def\/ghi=jkl~secret"})",
        "YWJjK2RlZi9naGk9amtsfnNlY3JldA==", R"(Post "http://client:S3cretPW@host/x": refused)"}) {
    const std::string line = RenewalFailure(reason, "Bearer a-secret", refresh);
    for (const char* shown : {"abc", "YWJj", "S3cretPW"}) {
      EXPECT_EQ(line.find(shown), std::string::npos) << line;
    }
    EXPECT_NE(line.find("[PRIVATE DATA HIDDEN]"), std::string::npos) << line;
  }
  // A server's controls are shown escaped, its line breaks as blanks.
  EXPECT_EQ(RenewalFailure("bad\x1b]0;owned\x07\r\nnext\tone \xc2\x9b"
                           "31m",
                           "", ""),
            "The expired login could not be renewed: bad\\x1b]0;owned\\a  next one "
            "\\u009b31m\n");
  // Cut at 300 bytes, never inside a character.
  const std::string line = RenewalFailure(std::string(299, 'x') + "\xc3\xa9" + "tail", "", "");
  EXPECT_EQ(line, std::string("The expired login could not be renewed: ") + std::string(299, 'x') +
                      "...\n");
}

class RenewalRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    err_ = open_memstream(&err_buf_, &err_len_);
    out_ = std::fopen("/dev/null", "w");
  }
  void TearDown() override {
    std::fclose(err_);
    std::fclose(out_);
    std::free(err_buf_);
  }

  // Runs `args` with the stored `token`; what the bridge was handed.
  std::vector<std::string> Run(const std::string& token, common::Result<std::string> answer,
                               const std::vector<std::string>& args = {"user-list", "x"}) {
    context_ = std::make_unique<plugin::testing::FakePluginContext>();
    context_->StoredIAMToken = token;
    context_->StoredIAMRefreshToken = "old-refresh";
    context_->TraceSetting = trace_;
    // The token service's answer; a new login is stored as the context would store it.
    context_->Renew = [context = context_.get(), answer]() {
      if (!answer.Err) {
        context->StoredIAMToken = answer.Value;
        context->StoredIAMRefreshToken = "new-refresh";
      }
      return answer;
    };
    terminal::StdUI ui(std::make_shared<common::StringReader>(""),
                       std::make_shared<common::StringWriter>());
    std::vector<std::string> seen;
    BridgeFunc bridge = [&](const BridgeCall& call) {
      seen = {call.IAMToken, call.Trace};
      return kScriptsDone;
    };
    RunWith(*context_, args, RunEnv{ui, out_, err_, bridge, [] { return kNow; }});
    std::fflush(err_);
    return seen;
  }

  std::string Err() const { return std::string(err_buf_, err_len_); }

  static constexpr int64_t kNow = 1'700'000'000;
  terminal::ColorState colors_{false};
  // The trace setting of the next run.
  std::string trace_;
  std::unique_ptr<plugin::testing::FakePluginContext> context_;
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  char* err_buf_ = nullptr;
  size_t err_len_ = 0;
};

TEST_F(RenewalRunTest, ExpiredLoginIsRenewedBeforeTheScriptsRun) {
  const auto seen = Run(ExpiringAt(kNow - 10), {"Bearer renewed", {}});
  EXPECT_EQ(seen, (std::vector<std::string>{"Bearer renewed", ""}));
  EXPECT_EQ(context_->Renewals, 1);
  EXPECT_EQ(context_->IAMToken(), "Bearer renewed");
  EXPECT_EQ(Err(), "");
}

TEST_F(RenewalRunTest, FailedRenewalRunsWithTheStoredToken) {
  const std::string stored = ExpiringAt(kNow - 10);
  const auto seen = Run(stored, {"", common::Error("Invalid token: old-refresh is unknown")});
  EXPECT_EQ(seen, (std::vector<std::string>{stored, ""}));
  EXPECT_EQ(context_->IAMToken(), stored);
  EXPECT_EQ(Err(),
            "The expired login could not be renewed: Invalid token: [PRIVATE DATA HIDDEN] is "
            "unknown\n");
}

TEST_F(RenewalRunTest, TheRenewalLineHidesTheCredentialsOfTheEnvironment) {
  const common::testing::ScopedEnv secret("NIMBRA_IAM_CLIENT_SECRET", "cl1ent-s3cret-4711");
  const common::testing::ScopedEnv proxy("HTTPS_PROXY", "http://bob:Pr0xy-pass-4711@127.0.0.1:1");
  // "nb:cl1ent-s3cret-4711" and "bob:Pr0xy-pass-4711" in Basic credentials.
  Run(ExpiringAt(kNow - 10),
      {"", common::Error("bad client nb:cl1ent-s3cret-4711 (bmI6Y2wxZW50LXMzY3JldC00NzEx); "
                         "407 Proxy wants Basic Ym9iOlByMHh5LXBhc3MtNDcxMQ==")});
  EXPECT_EQ(Err(),
            "The expired login could not be renewed: bad client [PRIVATE DATA HIDDEN] "
            "([PRIVATE DATA HIDDEN]); 407 Proxy wants Basic [PRIVATE DATA HIDDEN]\n");
}

TEST_F(RenewalRunTest, ValidLoginIsNotRenewed) {
  const std::string stored = ExpiringAt(kNow + 3600);
  EXPECT_EQ(Run(stored, {"Bearer renewed", {}})[0], stored);
  EXPECT_EQ(context_->Renewals, 0);
}

TEST_F(RenewalRunTest, HelpIsAnsweredWithoutARenewalOrATrace) {
  const std::string stored = ExpiringAt(kNow - 10);
  trace_ = "true";
  const std::vector<std::vector<std::string>> cases = {
      {"user-list", "--help"},
      {"log-get", "r", "-h", "x"},
      // What the parser takes for --help, and help for all commands.
      {"user-list", "r", "--hel"},
      {"user-list", "r", "--h"},
      {"--help"},
      {"-h", "user-list"},
      {"--he", "user-list", "r"},
      // Too few words for any command: its usage.
      {"user-list"},
      // Help comes before the refusal of a comma, which the scripts would split.
      {"user-create", "r", "a.b", "pw,x", "--help"},
      {"user-create", "r", "a.b", "pw,-h"},
      // As the password, which the password rule refuses before anything is sent.
      {"user-create", "r", "a.b", "-h"},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(Run(stored, {"Bearer renewed", {}}, args), (std::vector<std::string>{stored, ""}))
        << args.back();
    EXPECT_EQ(context_->Renewals, 0) << args.back();
  }
  EXPECT_EQ(Err(), "");
  // A word that merely holds a help option is none; nor is a password that
  // begins like one.
  const std::vector<std::vector<std::string>> values = {
      {"user-list", "r", "--helper"},
      {"user-list", "r", "--help=x"},
      {"user-create", "r", "a.b", "-hX9kLm2Qz7Tw"},
  };
  for (const auto& args : values) {
    EXPECT_EQ(Run(stored, {"Bearer renewed", {}}, args)[0], "Bearer renewed") << args.back();
  }
}

TEST_F(RenewalRunTest, ScriptsAreToldWhereToTrace) {
  const common::testing::TempDir temp;
  const std::string dir = temp.Path();
  std::filesystem::create_directories(dir + "/directory");
  const struct {
    std::string setting;
    std::string told;
    std::string err;
  } cases[] = {
      {"", "", ""},
      {"false", "", ""},
      {"True", "true", ""},
      {dir + "/trace.log", dir + "/trace.log", ""},
      {dir + "/directory", "",
       "Cannot write the trace to " + dir +
           "/directory: it is not a regular file; the command runs without it.\n"},
  };
  for (const auto& c : cases) {
    trace_ = c.setting;
    const size_t before = err_len_;
    EXPECT_EQ(Run(ExpiringAt(kNow + 3600), {"", {}})[1], c.told) << c.setting;
    EXPECT_EQ(Err().substr(before), c.err) << c.setting;
    // The program's own requests are traced only while the command runs.
    EXPECT_EQ(common::rest::CurrentTraceLog(), nullptr);
  }
}

}  // namespace
}  // namespace corvane
