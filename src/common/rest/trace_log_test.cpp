#include "common/rest/trace_log.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/json_fields.hpp"
#include "common/rest/tracing_http_client.hpp"
#include "common/testing/captured_output.hpp"
#include "common/testing/files.hpp"
#include "common/testing/scoped_env.hpp"
#include "common/testing/temp_dir.hpp"

namespace common::rest {
namespace {

namespace fs = std::filesystem;

using common::testing::ReadFile;
using common::testing::TempDir;

TEST(OpenTraceLog, SettingChoosesTheDestination) {
  for (const char* off : {"", "false", "FALSE"}) {
    const auto log = OpenTraceLog(off);
    EXPECT_FALSE(log.Err) << off;
    EXPECT_EQ(log.Value, nullptr) << off;
  }
  for (const char* on : {"true", "True"}) {
    const auto log = OpenTraceLog(on);
    EXPECT_FALSE(log.Err) << on;
    EXPECT_NE(log.Value, nullptr) << on;
  }
}

TEST(OpenTraceLog, AppendsToANewFileOnlyTheUserCanRead) {
  TempDir dir;
  const std::string path = dir.Path() + "/trace.log";
  for (const char* text : {"one\n", "two\n"}) {
    const auto log = OpenTraceLog(path);
    ASSERT_FALSE(log.Err) << log.Err.Message();
    log.Value->Write(text);
  }
  EXPECT_EQ(ReadFile(path), "one\ntwo\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(OpenTraceLog, RefusesWhatIsNotAFileOfTheUsersOwn) {
  TempDir dir;
  const std::string target = dir.Path() + "/target";
  common::testing::WriteFile(target, "kept");
  fs::create_symlink(target, dir.Path() + "/link");
  fs::create_directory(dir.Path() + "/directory");
  ASSERT_EQ(mkfifo((dir.Path() + "/fifo").c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir.Path() + "/link", "it is a symbolic link"},
      {dir.Path() + "/directory", "it is not a regular file"},
      {dir.Path() + "/fifo", "it is not a regular file"},
      {dir.Path() + "/missing/trace.log", "no such file or directory"},
  };
  for (const auto& c : cases) {
    const auto log = OpenTraceLog(c.path);
    EXPECT_EQ(log.Err.Message(), c.reason) << c.path;
    EXPECT_EQ(log.Value, nullptr) << c.path;
  }
  EXPECT_EQ(ReadFile(target), "kept");
}

TEST(TraceLogHiding, CredentialsAreHiddenWhereverTheyStand) {
  TraceLog log(-1, false);
  log.AddSecret("stored-access-token");
  log.AddSecret("abc");  // too short to hide everywhere
  const struct {
    const char* name;
    std::string shown;
    std::string want;
  } cases[] = {
      {"JSON members at any depth",
       log.HideBody(
           R"({"user":{"name":"u","Password":"pw-secret-1"},"list":[{"apikey":"k1"}],"n":1})"),
       R"({"user":{"name":"u","Password":"[PRIVATE DATA HIDDEN]"},)"
       R"("list":[{"apikey":"[PRIVATE DATA HIDDEN]"}],"n":1})"},
      {"form fields", log.HideBody("grant_type=refresh_token&refresh_token=r%2Btok-long&scope="),
       "grant_type=refresh_token&refresh_token=[PRIVATE DATA HIDDEN]&scope="},
      {"a known secret in text", log.HideBody("echo: stored-access-token abc"),
       "echo: [PRIVATE DATA HIDDEN] abc"},
      {"user information of a URL", log.HideURL("https://user:pw@host:1/p?a=1&passcode=9#f"),
       "https://[PRIVATE DATA HIDDEN]@host:1/p?a=1&passcode=[PRIVATE DATA HIDDEN]#f"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, c.want) << c.name;
  // Values met as credentials are hidden later wherever they appear.
  EXPECT_EQ(log.HideSecrets("r+tok-long and pw-secret-1"),
            "[PRIVATE DATA HIDDEN] and [PRIVATE DATA HIDDEN]");
  EXPECT_TRUE(IsCredentialHeader("x-auth-token"));
  EXPECT_TRUE(IsCredentialHeader("Set-Cookie"));
  EXPECT_FALSE(IsCredentialHeader("Content-Type"));
}

// A transport that answers what it is given and keeps the request.
class CannedTransport : public HTTPClient {
 public:
  explicit CannedTransport(int status, Header header, std::string body)
      : status_(status), header_(std::move(header)), body_(std::move(body)) {}
  common::Result<std::unique_ptr<HTTPResponse>> Send(const HTTPRequest& req) override {
    sent = req;
    if (status_ == 0) return {nullptr, common::Error("connection refused")};
    // A transport's words quote the URL.
    if (status_ < 0) return {nullptr, common::Error("Get \"" + req.URL + "\": refused")};
    auto resp = std::make_unique<HTTPResponse>();
    resp->StatusCode = status_;
    resp->Header = header_;
    resp->Body = std::make_unique<StringReader>(body_);
    return {std::move(resp), {}};
  }
  HTTPRequest sent;

 private:
  int status_;
  Header header_;
  std::string body_;
};

TEST(TracingHTTPClient, TracesTheExchangeAndHandsTheAnswerOnUnchanged) {
  TempDir dir;
  const std::string path = dir.Path() + "/trace.log";
  auto log = OpenTraceLog(path);
  ASSERT_FALSE(log.Err);
  log.Value->AddSecret("old-refresh-token");
  Header answer_header;
  answer_header.Set("Content-Type", "application/json");
  answer_header.Set("Set-Cookie", "session=s3cr3t");
  const std::string answer =
      R"({"access_token":"new-access-token","refresh_token":"new-refresh-token","token_type":"Bearer"})";
  auto inner = std::make_shared<CannedTransport>(200, answer_header, answer);
  TracingHTTPClient client(inner, log.Value);

  HTTPRequest req;
  req.Method = "POST";
  req.URL = "http://127.0.0.1:1/identity/token";
  req.Header.Set("Authorization", "Basic bmI6bmI=");
  req.Header.Set("Content-Type", "application/x-www-form-urlencoded");
  req.Body = std::string("grant_type=refresh_token&refresh_token=old-refresh-token");
  auto resp = client.Send(req);
  ASSERT_FALSE(resp.Err);
  EXPECT_EQ(resp.Value->StatusCode, 200);
  EXPECT_EQ(ReadAll(*resp.Value->Body).Value, answer);
  EXPECT_EQ(std::get<std::string>(inner->sent.Body),
            "grant_type=refresh_token&refresh_token=old-refresh-token");

  const std::string trace = ReadFile(path);
  for (const char* shown :
       {"POST http://127.0.0.1:1/identity/token\n", "Authorization: [PRIVATE DATA HIDDEN]\n",
        "Content-Type: application/x-www-form-urlencoded\n",
        "grant_type=refresh_token&refresh_token=[PRIVATE DATA HIDDEN]\n", "HTTP 200 OK\n",
        "Set-Cookie: [PRIVATE DATA HIDDEN]\n",
        R"({"access_token":"[PRIVATE DATA HIDDEN]","refresh_token":"[PRIVATE DATA HIDDEN]",)"
        R"("token_type":"Bearer"})"}) {
    EXPECT_NE(trace.find(shown), std::string::npos) << shown << "\n" << trace;
  }
  for (const char* secret :
       {"bmI6bmI=", "old-refresh-token", "new-access-token", "new-refresh-token", "s3cr3t"}) {
    EXPECT_EQ(trace.find(secret), std::string::npos) << secret << "\n" << trace;
  }
  // The new tokens stay hidden in whatever is traced later.
  EXPECT_EQ(log.Value->HideSecrets("new-access-token"), kPrivateDataHidden);
}

TEST(TracingHTTPClient, AnEntryIsHiddenWhole) {
  TempDir dir;
  const std::string path = dir.Path() + "/trace.log";
  auto log = OpenTraceLog(path);
  ASSERT_FALSE(log.Err);
  log.Value->AddSecret("Oldrefreshtoken1");
  Header answer_header;
  answer_header.Set("Content-Type", "text/plain");
  answer_header.Set("Expires", "Oldrefreshtoken1");
  answer_header.Set("Retry-After", "Oldrefreshtoken1");
  answer_header.Set("Oldrefreshtoken1", "1");
  TracingHTTPClient client(std::make_shared<CannedTransport>(400, answer_header, "refused"),
                           log.Value);
  HTTPRequest req;
  req.URL = "http://127.0.0.1:1/identity/token";
  req.Header.Set("X-Oldrefreshtoken1", "1");
  ASSERT_FALSE(client.Send(req).Err);
  const std::string trace = ReadFile(path);
  for (const char* shown :
       {"Expires: [PRIVATE DATA HIDDEN]\n", "Retry-After: [PRIVATE DATA HIDDEN]\n",
        "[PRIVATE DATA HIDDEN]: 1\n", "X-[PRIVATE DATA HIDDEN]: 1\n"}) {
    EXPECT_NE(trace.find(shown), std::string::npos) << shown << "\n" << trace;
  }
  EXPECT_EQ(trace.find("Oldrefreshtoken1"), std::string::npos) << trace;
}

TEST(SecretHider, TheEnvironmentsCredentialsAreSecrets) {
  common::testing::ScopedEnv proxy("HTTPS_PROXY", "http://bob:Pr0xy%2Fpass-4711@127.0.0.1:3128");
  common::testing::ScopedEnv other("all_proxy", "socks5://carol:s0cks-pass-4711@127.0.0.1:1080");
  SecretHider hider;
  AddEnvironmentSecrets(hider, "nb", "cl1ent-s3cret-4711");
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"bad client cl1ent-s3cret-4711 nb:cl1ent-s3cret-4711",
       "bad client [PRIVATE DATA HIDDEN] [PRIVATE DATA HIDDEN]"},
      // "nb:cl1ent-s3cret-4711"
      {"Basic bmI6Y2wxZW50LXMzY3JldC00NzEx", "Basic [PRIVATE DATA HIDDEN]"},
      {"pw Pr0xy/pass-4711 or Pr0xy%2Fpass-4711",
       "pw [PRIVATE DATA HIDDEN] or [PRIVATE DATA HIDDEN]"},
      // "bob:Pr0xy/pass-4711"
      {"Proxy wants Basic Ym9iOlByMHh5L3Bhc3MtNDcxMQ==", "Proxy wants Basic [PRIVATE DATA HIDDEN]"},
      {"socks s0cks-pass-4711", "socks [PRIVATE DATA HIDDEN]"},
      {"user bob", "user bob"},
  };
  for (const auto& c : cases) EXPECT_EQ(hider.HideSecrets(c.text), c.shown) << c.text;
}

TEST(TracingHTTPClient, FileDataAndFailuresAreTracedWithoutTheirBytes) {
  TempDir dir;
  const std::string path = dir.Path() + "/trace.log";
  auto log = OpenTraceLog(path);
  ASSERT_FALSE(log.Err);
  Header file_header;
  file_header.Set("Content-Type", "application/octet-stream");
  file_header.Set("Content-Length", "11");
  TracingHTTPClient download(std::make_shared<CannedTransport>(200, file_header, "file-bytes!"),
                             log.Value);
  HTTPRequest req;
  req.URL = "http://127.0.0.1:1/file";
  auto resp = download.Send(req);
  ASSERT_FALSE(resp.Err);
  EXPECT_EQ(ReadAll(*resp.Value->Body).Value, "file-bytes!");

  TracingHTTPClient refused(std::make_shared<CannedTransport>(0, Header(), ""), log.Value);
  EXPECT_EQ(refused.Send(req).Err.Message(), "connection refused");
  req.URL = "http://client:S3cretPW@127.0.0.1:1/file";
  TracingHTTPClient unreachable(std::make_shared<CannedTransport>(-1, Header(), ""), log.Value);
  EXPECT_FALSE(unreachable.Send(req).Err.Ok());

  const std::string trace = ReadFile(path);
  EXPECT_NE(trace.find("GET http://127.0.0.1:1/file\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("[file data of 11 bytes not shown]"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("file-bytes!"), std::string::npos) << trace;
  EXPECT_NE(trace.find("No answer: connection refused\n"), std::string::npos) << trace;
  EXPECT_NE(
      trace.find(R"(No answer: Get "http://[PRIVATE DATA HIDDEN]@127.0.0.1:1/file": refused)"),
      std::string::npos)
      << trace;
  EXPECT_EQ(trace.find("S3cretPW"), std::string::npos) << trace;
}

// The hiding rules and the cases both sides of the program must hide alike.
common::Json DataFile(const char* path) {
  const auto doc = common::Parse(ReadFile(path));
  EXPECT_FALSE(doc.Err) << path << ": " << doc.Err.Message();
  return doc.Value;
}

TEST(TraceLogHiding, TheRulesAreTheDataFiles) {
  const common::Json rules = DataFile(CORVANE_HIDING_RULES);
  EXPECT_EQ(rules["hidden"], kPrivateDataHidden);
  EXPECT_EQ(rules["free_text_min_characters"], hiding::kFreeTextMinCharacters);
  const struct {
    const char* key;
    std::span<const std::string_view> generated;
  } lists[] = {{"credential_names", hiding::kCredentialNames},
               {"credential_headers", hiding::kCredentialHeaders},
               {"forms", hiding::kForms}};
  for (const auto& list : lists) {
    std::vector<std::string> generated(list.generated.begin(), list.generated.end());
    EXPECT_EQ(rules[list.key].get<std::vector<std::string>>(), generated) << list.key;
  }
  for (const auto& name : rules["credential_names"])
    EXPECT_TRUE(IsCredentialName(name.get<std::string>()));
  for (const auto& name : rules["credential_headers"])
    EXPECT_TRUE(IsCredentialHeader(name.get<std::string>()));
}

TEST(TraceLogHiding, ASecretIsHiddenInEveryForm) {
  // Held in a local: a range over a member of a temporary outlives it.
  const auto cases = DataFile(CORVANE_HIDING_CASES);
  for (const auto& c : cases["cases"]) {
    TraceLog log(-1, false);
    log.AddSecret(c["secret"].get<std::string>());
    std::string want = c["shown"];
    // Past each replacement: the hidden text has an H of its own.
    const std::string_view hidden = kPrivateDataHidden;
    for (size_t at = want.find('H'); at != std::string::npos;
         at = want.find('H', at + hidden.size())) {
      want.replace(at, 1, hidden);
    }
    EXPECT_EQ(log.HideSecrets(c["text"].get<std::string>()), want) << c["name"];
  }
}

TEST(TraceLogHiding, WhatIsHiddenWhereItStands) {
  TraceLog log(-1, false);
  // "client:client-secret-9"
  EXPECT_EQ(log.HideHeaderValue("Authorization", "Basic Y2xpZW50OmNsaWVudC1zZWNyZXQtOQ=="),
            kPrivateDataHidden);
  // A credential short enough to be a word of a date is hidden only where it
  // stands; a longer one is searched for everywhere, in a date field too.
  EXPECT_EQ(log.HideBody(R"({"user":"u","password":"Dec 15"})"),
            R"({"user":"u","password":"[PRIVATE DATA HIDDEN]"})");
  EXPECT_EQ(log.HideHeaderValue("Date", "Tue, 15 Dec 2026 15:58:35 GMT"),
            "Tue, 15 Dec 2026 15:58:35 GMT");
  EXPECT_EQ(log.HideBody(R"({"user":"u","password":"Dec 2026"})"),
            R"({"user":"u","password":"[PRIVATE DATA HIDDEN]"})");
  EXPECT_EQ(log.HideHeaderValue("Expires", "Tue, 15 Dec 2026 15:58:35 GMT"),
            "Tue, 15 [PRIVATE DATA HIDDEN] 15:58:35 GMT");
  EXPECT_EQ(log.HideHeaderValue("X-Note", "until Dec 2026"), "until [PRIVATE DATA HIDDEN]");
  // What the Basic credentials carried, and a URL's password, are hidden when repeated.
  EXPECT_EQ(log.HideURL("http://client:S3cretPW%21@host/identity/token"),
            "http://[PRIVATE DATA HIDDEN]@host/identity/token");
  EXPECT_EQ(log.HideSecrets("client-secret-9 S3cretPW! S3cretPW%21"),
            "[PRIVATE DATA HIDDEN] [PRIVATE DATA HIDDEN] [PRIVATE DATA HIDDEN]");
  EXPECT_EQ(log.HideSecrets(R"(Post "http://client:pw@host:1/identity/token": refused)"),
            R"(Post "http://[PRIVATE DATA HIDDEN]@host:1/identity/token": refused)");
}

TEST(TraceLogHiding, TokensOfAnAnswerOnlyTheTokenReaderTakesAreHidden) {
  const std::string both_hidden =
      R"({"access_token":"[PRIVATE DATA HIDDEN]","refresh_token":"[PRIVATE DATA HIDDEN]"})";
  const struct {
    const char* name;
    std::string body;
    std::string shown;
  } cases[] = {
      {"lone surrogate escape",
       R"({"access_token":"fresh-\ud800-access","refresh_token":"fresh-refresh-1"})", both_hidden},
      {"raw 0xFF byte",
       "{\"access_token\":\"fresh-\xff-access\",\"refresh_token\":\"fresh-refresh-1\"}",
       both_hidden},
      {"cut short", R"({"access_token":"fresh-access-1","refresh_tok)", kPrivateDataHidden},
      {"text naming a token field", "refresh_token fresh-refresh-1 is invalid", kPrivateDataHidden},
      {"other text", "<html>down</html>", "<html>down</html>"},
  };
  for (const auto& c : cases) {
    TraceLog log(-1, false);
    EXPECT_EQ(log.HideBody(c.body), c.shown) << c.name;
  }
  // The tokens become secrets before the entry is written.
  TraceLog log(-1, false);
  log.HideBody(cases[0].body);
  EXPECT_EQ(log.HideSecrets("fresh-refresh-1"), kPrivateDataHidden);
}

TEST(TraceLogWrite, AFileThatCannotBeWrittenSaysSoOnce) {
  TempDir dir;
  const std::string path = dir.Path() + "/trace.log";
  common::testing::WriteFile(path, "");
  // Writes to a descriptor open only for reading fail.
  TraceLog log(::open(path.c_str(), O_RDONLY | O_CLOEXEC), true, path);
  common::testing::CapturedOutput err(STDERR_FILENO);
  log.Write("one\n");
  log.Write("two\n");
  EXPECT_TRUE(log.Failed());
  EXPECT_EQ(err.Text(), "Cannot write the trace to " + path +
                            ": bad file descriptor; the command runs without it.\n");
}

TEST(TraceLogWrite, AServersControlsAreShownEscaped) {
  TempDir dir;
  const std::string path = dir.Path() + "/trace.log";
  TraceLog log(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600), true, path);
  log.Write("HTTP 400 Bad\x1b]0;owned\x07\r\nbody \x1b[2J\n");
  EXPECT_EQ(common::testing::ReadFile(path), "HTTP 400 Bad\\x1b]0;owned\\a\r\nbody \\x1b[2J\n");
}

}  // namespace
}  // namespace common::rest
