/*
 * Drives Client::Do through the default transport against live sockets and checks both what goes
 * out on the wire and what comes back to the caller. The ClientTest cases share one
 * RecordingServer: Exchange queues an answer, sends the request, keeps the outcome in result_ and
 * hands back the request as the server received it. Tests then compare that record with the
 * request built, and result_ with the answer queued. Cases where no request can arrive call Do
 * directly, since there is no record to take. The two Transport tests bring their own peer: a
 * socket that never answers and a TLS server.
 */
#include "common/rest/client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "common/rest/testing/recording_server.hpp"
#include "common/testing/scoped_env.hpp"

namespace common::rest {
namespace {

using common::rest::testing::Answer;
using common::rest::testing::Received;
using Values = std::vector<std::string>;

// A stream that remembers being closed.
class ClosingReader : public StringReader {
 public:
  using StringReader::StringReader;
  // Only records the call; Read stays that of StringReader, so the body is sent as usual and the
  // flag shows whether the sender closed it afterwards.
  common::Error Close() override {
    closed = true;
    return {};
  }
  bool closed = false;
};

// A byte sink that refuses every write.
class FullSink : public Writer {
 public:
  // The text must come out of Do unchanged, which SuccessAnswers checks, so a sink's own failure
  // is not mistaken for one of the transport.
  common::Error Write(std::string_view) override { return common::Error("disk full"); }
};

// Fixture around one server for the whole suite. Each exchange has to leave the server with no
// queued answer and no unread record, or the next test would be given a stale one.
class ClientTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the server is started once and not for every
  // test.
  static void SetUpTestSuite() { server_ = new common::rest::testing::RecordingServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // Sends `r` with `client`, the server giving `answer`; returns what arrived.
  Received Exchange(const Client& client, const Request& r, const Answer& answer,
                    const Target& resp_target = {}, const Target& err_target = {}) {
    // The answer is queued before sending because Do blocks until the answer has arrived; nothing
    // could queue it afterwards on this thread.
    server_->Expect(answer);
    result_ = client.Do(r, resp_target, err_target);
    // Taking the record here pairs it with the request just sent, so calls to Exchange can follow
    // each other within one test.
    return server_->Next();
  }
  // Same exchange with a fresh NewClient, for tests that need no client settings of their own.
  Received Exchange(const Request& r, const Answer& answer = {}, const Target& resp_target = {},
                    const Target& err_target = {}) {
    return Exchange(NewClient(), r, answer, resp_target, err_target);
  }
  // Gives -1 when no answer arrived, a value no HTTP status has, so a status check fails cleanly
  // instead of reading an absent value.
  int Status() const { return result_.Value ? result_.Value->StatusCode : -1; }

  static common::rest::testing::RecordingServer* server_;
  // Outcome of the latest Exchange. Each call overwrites it, so a test checks it before the next
  // exchange.
  common::Result<std::optional<HTTPResponse>> result_;
};

common::rest::testing::RecordingServer* ClientTest::server_ = nullptr;

// JSON is announced as both Accept and Content-Type even with no body. Content-Length and Expect
// must be absent, not just empty.
TEST_F(ClientTest, GetWithoutBodyAnnouncesJSON) {
  auto got = Exchange(NewRequest(server_->URL("/v1/items")), {});
  ASSERT_FALSE(result_.Err) << result_.Err.Message();
  EXPECT_EQ(got.Method, "GET");
  EXPECT_EQ(got.Target, "/v1/items");
  EXPECT_EQ(got.Header("Accept"), "application/json");
  EXPECT_EQ(got.Header("Content-Type"), "application/json");
  EXPECT_EQ(got.Header("Content-Length"), "<absent>");
  EXPECT_EQ(got.Header("Expect"), "<absent>");
  EXPECT_EQ(got.Body, "");
  EXPECT_EQ(Status(), 200);
}

// The URL's own query is merged with the added one and sorted by key: b=2, a=url plus a=added and
// c become a=url&a=added&b=2&c=x+y%2Fz, the values of one key keeping their order. Add gathers
// values under one name whatever the letter case, while Set replaces the default Accept and
// Content-Type.
TEST_F(ClientTest, RequestLineAndHeaders) {
  auto got = Exchange(NewRequest(server_->URL("/p?b=2&a=url"))
                          .Method("PUT")
                          .Query("a", "added")
                          .Query("c", "x y/z")
                          .Add("x-request-ID", "r1")
                          .Add("X-REQUEST-id", "r2")
                          .Set("accept", "text/plain")
                          .Set("content-type", "text/csv")
                          .Body("a,b\n"),
                      {});
  ASSERT_FALSE(result_.Err) << result_.Err.Message();
  EXPECT_EQ(got.Method, "PUT");
  EXPECT_EQ(got.Target, "/p?a=url&a=added&b=2&c=x+y%2Fz");
  EXPECT_EQ(got.Values("X-Request-Id"), (Values{"r1", "r2"}));
  // Beyond the three headers the request set, only Host and Content-Length may go out, so a header
  // the transport adds by itself, such as a User-Agent, fails here.
  for (const auto& [name, value] : got.Headers) {
    if (name == "X-Request-Id" || name == "Accept" || name == "Content-Type") continue;
    EXPECT_TRUE(name == "Host" || name == "Content-Length") << "unexpected header " << name;
  }
  EXPECT_EQ(got.Header("Accept"), "text/plain");
  EXPECT_EQ(got.Header("Content-Type"), "text/csv");
  EXPECT_EQ(got.Body, "a,b\n");
}

// Defaults are merged per header name: X-Mode keeps the request's own value alone, while names the
// request lacks take all the default values.
TEST_F(ClientTest, DefaultHeaders) {
  Client client = NewClient();
  client.DefaultHeader.Add("user-agent", "corvane");
  client.DefaultHeader.Add("X-Mode", "default");
  client.DefaultHeader.Add("X-Empty", "d1");
  client.DefaultHeader.Add("X-Empty", "d2");
  // A default Accept comes before the built-in application/json, which is filled in only when
  // neither the request nor the client gives one.
  client.DefaultHeader.Add("Accept", "application/xml");
  auto got =
      Exchange(client, NewRequest(server_->URL("/")).Set("X-Mode", "own").Add("X-Empty", ""), {});
  ASSERT_FALSE(result_.Err) << result_.Err.Message();
  EXPECT_EQ(got.Header("User-Agent"), "corvane");
  EXPECT_EQ(got.Values("X-Mode"), (Values{"own"}));
  // An empty value of the request's own does not keep the defaults out.
  EXPECT_EQ(got.Values("X-Empty"), (Values{"", "d1", "d2"}));
  EXPECT_EQ(got.Header("Accept"), "application/xml");
}

// An empty Accept counts as none, so the built-in value is sent.
TEST_F(ClientTest, EmptyAcceptIsReplaced) {
  auto got = Exchange(NewRequest(server_->URL("/")).Set("Accept", ""), {});
  EXPECT_EQ(got.Header("Accept"), "application/json");
}

// Fields are sorted by name, not sent in the order added, and escaped: a=1%262&b=x+y is 13 bytes,
// the Content-Length expected.
TEST_F(ClientTest, FormPost) {
  auto got = Exchange(PostRequest(server_->URL("/token")).Field("b", "x y").Field("a", "1&2"), {});
  ASSERT_FALSE(result_.Err) << result_.Err.Message();
  EXPECT_EQ(got.Method, "POST");
  EXPECT_EQ(got.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(got.Header("Content-Length"), "13");
  EXPECT_EQ(got.Body, "a=1%262&b=x+y");
}

// A POST with no body still states a length of 0, unlike the GET above, which sends no
// Content-Length at all.
TEST_F(ClientTest, PostWithoutBodySendsZeroLength) {
  auto got = Exchange(PostRequest(server_->URL("/x")), {});
  EXPECT_EQ(got.Method, "POST");
  EXPECT_EQ(got.Header("Content-Length"), "0");
  EXPECT_EQ(got.Body, "");
}

// Files come before plain fields although the field was added first, and quotes in a file name are
// escaped with a backslash. The exact bytes matter, down to the CRLF before each boundary and the
// closing two dashes.
TEST_F(ClientTest, MultipartOnTheWire) {
  auto got = Exchange(
      PostRequest(server_->URL("/up"))
          .Field("kind", "log")
          .File("file", {"my \"best\".log", std::make_shared<StringReader>("L1\n"), "text/plain"}),
      {});
  ASSERT_FALSE(result_.Err) << result_.Err.Message();
  const std::string type = got.Header("Content-Type");
  // The boundary is taken from the header as sent, since the body must use the same one; 9 is the
  // length of "boundary=".
  const std::string b = type.substr(type.find("boundary=") + 9);
  EXPECT_EQ(got.Body, "--" + b +
                          "\r\nContent-Disposition: form-data; name=\"file\"; "
                          "filename=\"my \\\"best\\\".log\"\r\nContent-Type: text/plain\r\n\r\n"
                          "L1\n\r\n--" +
                          b + "\r\nContent-Disposition: form-data; name=\"kind\"\r\n\r\nlog\r\n--" +
                          b + "--\r\n");
}

// A stream has no known length, so it goes out chunked, and 100000 bytes take more than one read
// of it. The test keeps its own shared pointer so that the flag can still be read after the
// request is gone.
TEST_F(ClientTest, StreamBodyIsSentAndClosed) {
  auto stream = std::make_shared<ClosingReader>(std::string(100000, 'z'));
  auto got = Exchange(PostRequest(server_->URL("/s")).Body(stream), {});
  ASSERT_FALSE(result_.Err) << result_.Err.Message();
  EXPECT_EQ(got.Body, std::string(100000, 'z'));
  EXPECT_TRUE(stream->closed);
}

TEST_F(ClientTest, JSONBody) {
  auto got =
      Exchange(PostRequest(server_->URL("/j")).Body(nlohmann::ordered_json{{"n", "<b>"}}), {});
  EXPECT_EQ(got.Header("Content-Type"), "application/json");
  EXPECT_EQ(got.Body, R"({"n":"\u003cb\u003e"})");
}

// Walks the 2xx outcomes by target: decoded JSON, raw bytes, discarded body, empty body, cut-off
// JSON and a sink that fails.
TEST_F(ClientTest, SuccessAnswers) {
  nlohmann::ordered_json doc;
  Exchange(NewRequest(server_->URL("/")), {200, {}, R"({"a":[1,"x"]})"}, Target::JSON(doc));
  EXPECT_FALSE(result_.Err) << result_.Err.Message();
  EXPECT_EQ(doc.dump(), R"({"a":[1,"x"]})");

  StringWriter sink;
  // The explicit length of 4 keeps the leading zero byte, which a plain C string would end at; the
  // sink must receive it too.
  Exchange(NewRequest(server_->URL("/")), {201, {{"X-Out", "o"}}, std::string("\0bin", 4)},
           Target::Bytes(sink));
  EXPECT_FALSE(result_.Err);
  EXPECT_EQ(sink.Text(), std::string("\0bin", 4));
  EXPECT_EQ(Status(), 201);
  EXPECT_EQ(result_.Value->Header.Get("x-out"), "o");
  // Do has consumed and closed the body, so the answer it returns carries only status and headers.
  EXPECT_EQ(result_.Value->Body, nullptr);

  Exchange(NewRequest(server_->URL("/")), {200, {}, "not json"});
  EXPECT_FALSE(result_.Err) << "no target: body discarded";

  // An empty body is an error only because a JSON target was given; the status is still returned,
  // so a caller can tell a 204 from a failure to connect.
  Exchange(NewRequest(server_->URL("/")), {204, {}, ""}, Target::JSON(doc));
  EXPECT_TRUE(IsEmptyResponseBody(result_.Err));
  EXPECT_EQ(result_.Err.Message(), "empty response body");
  EXPECT_EQ(Status(), 204);

  Exchange(NewRequest(server_->URL("/")), {200, {}, "{\"a\":"}, Target::JSON(doc));
  EXPECT_TRUE(result_.Err);
  EXPECT_FALSE(IsEmptyResponseBody(result_.Err));
  // ErrorResponse is kept for statuses outside 2xx; a 200 with bad JSON gives the decoder's error
  // instead.
  EXPECT_EQ(result_.Err.As<ErrorResponse>(), nullptr);

  FullSink full;
  Exchange(NewRequest(server_->URL("/")), {200, {}, "data"}, Target::Bytes(full));
  EXPECT_EQ(result_.Err.Message(), "disk full");
}

// Outside 2xx, Do reports no error only when a non-empty body decodes into the error target. In
// every other case the error must carry an ErrorResponse with the status and the raw body.
TEST_F(ClientTest, ErrorAnswers) {
  struct Case {
    const char* name;
    Answer answer;
    bool with_errV;
    bool want_error_response;
    std::string want_text;
  };
  const Case cases[] = {
      {"JSON error body decoded into errV", {400, {}, R"({"code":"E1"})"}, true, false, ""},
      {"empty body with errV",
       {404, {}, ""},
       true,
       true,
       "Error response from server. Status code: 404; message: "},
      {"non-JSON body with errV",
       {502, {}, "<html>bad gateway</html>"},
       true,
       true,
       "Error response from server. Status code: 502; message: <html>bad gateway</html>"},
      {"JSON of the wrong shape for errV",
       {409, {}, R"({"code":7})"},
       true,
       true,
       R"(Error response from server. Status code: 409; message: {"code":7})"},
      {"JSON body without errV",
       {500, {}, R"({"code":"E2"})"},
       false,
       true,
       R"(Error response from server. Status code: 500; message: {"code":"E2"})"},
      {"redirect status without a target",
       {304, {}, ""},
       false,
       true,
       "Error response from server. Status code: 304; message: "},
  };
  for (const auto& c : cases) {
    std::string code;
    auto decode = [&code](const nlohmann::ordered_json& doc) {
      // Rejects a code that is not a string: {"code":7} parses as JSON but fails here, and the
      // caller must then get the raw body in an ErrorResponse, not this "wrong type" text.
      if (!doc.contains("code") || !doc["code"].is_string()) return common::Error("wrong type");
      code = doc["code"];
      return common::Error();
    };
    nlohmann::ordered_json unused;
    Exchange(NewRequest(server_->URL("/")), c.answer, Target::JSON(unused),
             c.with_errV ? Target::JSON(decode) : Target());
    EXPECT_EQ(Status(), c.answer.Status) << c.name;
    const auto* detail = result_.Err.As<ErrorResponse>();
    if (!c.want_error_response) {
      EXPECT_FALSE(result_.Err) << c.name << ": " << result_.Err.Message();
      EXPECT_EQ(code, "E1") << c.name;
      continue;
    }
    // The lines below read through detail, so a null one ends the test here.
    ASSERT_NE(detail, nullptr) << c.name;
    EXPECT_EQ(detail->StatusCode, c.answer.Status) << c.name;
    EXPECT_EQ(detail->Message, c.answer.Body) << c.name;
    EXPECT_EQ(result_.Err.Message(), c.want_text) << c.name;
  }
}

// Separates an answer that breaks off in its body from one that never comes: the first keeps its
// status beside the error, the second has no value at all.
TEST_F(ClientTest, BrokenAnswers) {
  Exchange(NewRequest(server_->URL("/")), {500, {}, "partial", false, true});
  EXPECT_EQ(result_.Err.Message().rfind("Error reading response: ", 0), 0u)
      << result_.Err.Message();
  EXPECT_EQ(Status(), 500);

  StringWriter sink;
  Exchange(NewRequest(server_->URL("/")), {200, {}, "partial", false, true}, Target::Bytes(sink));
  EXPECT_TRUE(result_.Err);
  // Bytes that arrived before the break reach the sink ahead of the error, so a sink may hold part
  // of a body when Do fails.
  EXPECT_EQ(sink.Text(), "partial");

  Exchange(NewRequest(server_->URL("/gone")), {200, {}, "", true});
  EXPECT_TRUE(result_.Err);
  EXPECT_FALSE(result_.Value.has_value());
}

// A form may carry a refresh token or a password: a redirect is answered as
// it stands, never followed with the form to where it points.
TEST_F(ClientTest, RedirectIsNotFollowed) {
  common::rest::testing::RecordingServer elsewhere;
  // A 200 is ready at the other server, so a followed redirect would show up as a success and fail
  // the status check below.
  elsewhere.Expect({200, {{"Content-Type", "application/json"}}, "{}"});
  for (const int status : {302, 307, 308}) {
    const auto got =
        Exchange(PostRequest(server_->URL("/identity/token")).Field("refresh_token", "r-secret"),
                 {status, {{"Location", elsewhere.URL("/stolen")}}, ""});
    EXPECT_EQ(got.Body, "refresh_token=r-secret");
    EXPECT_EQ(Status(), status);
    const auto* detail = result_.Err.As<ErrorResponse>();
    ASSERT_NE(detail, nullptr) << status << ": " << result_.Err.Message();
    EXPECT_EQ(detail->StatusCode, status);
  }
}

TEST_F(ClientTest, RefusedConnection) {
  const std::string url =
      "http://127.0.0.1:" + std::to_string(common::rest::testing::ClosedPort()) + "/t";
  auto r = NewClient().Do(PostRequest(url).Field("a", "1"));
  EXPECT_FALSE(r.Value.has_value());
  ASSERT_TRUE(r.Err);
  EXPECT_EQ(r.Err.Message().rfind("Post \"" + url + "\": ", 0), 0u) << r.Err.Message();
  EXPECT_EQ(r.Err.As<ErrorResponse>(), nullptr);
}

// An answer past the limit is refused as it arrives, for a JSON answer, a
// byte sink and an error answer alike; one at the limit is taken whole.
TEST_F(ClientTest, AnswerLimit) {
  // Small: the recording server takes each answer through a pipe.
  Client client = NewClient();
  client.AnswerLimit = 8 * 1024;
  // A JSON string of exactly the limit: quotes around the letters.
  std::string at_limit(client.AnswerLimit, 'a');
  // The quotes replace the first and last letter, so the body stays 8192 bytes and the decoded
  // string is 8190.
  at_limit.front() = at_limit.back() = '"';
  nlohmann::ordered_json doc;
  Exchange(client, NewRequest(server_->URL("/")), {200, {}, at_limit}, Target::JSON(doc));
  EXPECT_FALSE(result_.Err) << result_.Err.Message();
  EXPECT_EQ(doc.get<std::string>().size(), client.AnswerLimit - 2);

  // Three times the limit plus 2 is 24578 bytes, still valid JSON, so only its size can make it
  // fail.
  std::string over(client.AnswerLimit * 3 + 2, 'a');
  over.front() = over.back() = '"';
  StringWriter sink;
  const struct {
    int status;
    Target target;
  } cases[] = {{200, Target::JSON(doc)}, {200, Target::Bytes(sink)}, {400, {}}};
  for (const auto& c : cases) {
    Exchange(client, NewRequest(server_->URL("/")), {c.status, {}, over}, c.target);
    EXPECT_NE(result_.Err.Message().find("the answer is larger than 8192 bytes"), std::string::npos)
        << c.status << ": " << result_.Err.Message().substr(0, 200);
  }
  // The transport refuses the piece that would cross the limit before buffering it, so the sink
  // may hold earlier pieces but never more than the limit.
  EXPECT_LE(sink.Text().size(), client.AnswerLimit);
}

// The deadline covers the whole exchange: a server that takes the request
// and never answers is given up on.
TEST(Transport, DeadlineEndsAStalledExchange) {
  const int stalled = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(stalled, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in address is still 0, so the system picks a free one; getsockname below reads it
  // back for the URL.
  ASSERT_EQ(::bind(stalled, reinterpret_cast<sockaddr*>(&address), length), 0);
  // Listening is enough for the connection to be set up by the system, though accept is never
  // called. The client therefore connects, sends and waits, and it is the whole-request deadline
  // that ends it, not the connect timeout.
  ASSERT_EQ(::listen(stalled, 1), 0);
  ASSERT_EQ(::getsockname(stalled, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/t";

  Client client = NewClient();
  client.Deadline = std::chrono::milliseconds(500);
  const auto start = std::chrono::steady_clock::now();
  auto r = client.Do(PostRequest(url).Field("a", "1"));
  const auto took = std::chrono::steady_clock::now() - start;
  ::close(stalled);
  EXPECT_FALSE(r.Value.has_value());
  EXPECT_NE(r.Err.Message().find("timed out"), std::string::npos) << r.Err.Message();
  // The lower bound leaves 50 ms for timer slack and shows that the client did wait; the upper one
  // is far below the 30-second connect limit.
  EXPECT_GE(took, std::chrono::milliseconds(450));
  EXPECT_LT(took, std::chrono::seconds(5));
}

// Each request must fail before anything is sent: a JSON value with no JSON form, a control
// character in the URL, a line break in a header value, a space in a header name and a bad percent
// escape. bad and want are matched by index, so they must stay in the same order.
TEST_F(ClientTest, NothingSentWhenTheRequestCannotBeBuilt) {
  const Request bad[] = {
      PostRequest(server_->URL("/")).Body(nlohmann::ordered_json{{"x", 1.0 / 0.0}}),
      NewRequest(server_->URL("/a b\x01")).Query("q", "1"),
      NewRequest(server_->URL("/")).Set("X-Split", "v\r\nX-Forged: 1"),
      NewRequest(server_->URL("/")).Add("Bad Name", "v"),
      NewRequest(server_->URL("/%zz")),
  };
  const char* want[] = {
      "Invalid JSON request: json: unsupported value: +Inf",
      "net/url: invalid control character in URL",
      "net/http: invalid header field value for \"X-Split\"",
      "net/http: invalid header field name \"Bad name\"",
      "invalid URL escape \"%zz\"",
  };
  for (size_t i = 0; i < std::size(bad); ++i) {
    auto r = NewClient().Do(bad[i]);
    EXPECT_FALSE(r.Value.has_value()) << want[i];
    EXPECT_NE(r.Err.Message().find(want[i]), std::string::npos) << r.Err.Message();
  }
  // The server saw none of them: the next exchange is the next record.
  auto got = Exchange(NewRequest(server_->URL("/after")), {});
  EXPECT_EQ(got.Target, "/after");
}

// The server's certificate is checked against the trust store the user names,
// else the machine's, which does not trust the test server.
TEST(Transport, CertificateIsVerified) {
  common::rest::testing::RecordingServer server(/*tls=*/true);
  ASSERT_TRUE(server.running());
  const struct {
    const char* name;
    const char* variable;
    std::string store;
    const char* want;  // null: the exchange succeeds
  } cases[] = {
      {"the machine's store", "SSL_CERT_FILE", "", "certificate verify failed"},
      {"the server's certificate named", "SSL_CERT_FILE", server.CertificateFile(), nullptr},
      {"named first", "REQUESTS_CA_BUNDLE", server.CertificateFile(), nullptr},
      {"a store that does not exist", "SSL_CERT_FILE", "/nonexistent/ca.pem",
       "SSL_CERT_FILE names /nonexistent/ca.pem, which does not exist"},
  };
  // Both variables are cleared first and the case's own is set last; in the other order the
  // clearing would undo it. The three are restored in reverse order at the end of each round, so
  // no case sees the setting of another.
  for (const auto& c : cases) {
    common::testing::ScopedEnv bundle("REQUESTS_CA_BUNDLE", std::nullopt);
    common::testing::ScopedEnv file("SSL_CERT_FILE", std::nullopt);
    common::testing::ScopedEnv named(c.variable,
                                     c.store.empty() ? std::nullopt : std::optional(c.store));
    // An answer is queued only when the handshake is to succeed; otherwise no request reaches the
    // server to use it up.
    if (c.want == nullptr) server.Expect({200, {}, "{}"});
    auto r = NewClient().Do(PostRequest(server.URL("/token")).Field("password", "secret"));
    if (c.want == nullptr) {
      EXPECT_FALSE(r.Err) << c.name << ": " << r.Err.Message();
      EXPECT_EQ(server.Next().Body, "password=secret") << c.name;
      continue;
    }
    EXPECT_FALSE(r.Value.has_value()) << c.name;
    EXPECT_NE(r.Err.Message().find(c.want), std::string::npos) << c.name << ": " << r.Err.Message();
  }
}

}  // namespace
}  // namespace common::rest
