/*
 * Checks how requests are built, without any network. The Request cases chain setters, call Build
 * and compare the method, URL, header and body that come out, or the error message. Files are
 * played by TrackedReader, which counts its closes and can fail on demand, so the multipart cases
 * can also check who closes what. The remaining cases call the header-name and Basic authorization
 * helpers directly.
 */
#include "common/rest/request.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/base64.hpp"
#include "common/rest/basic_auth.hpp"

namespace common::rest {
namespace {

// A file content that remembers being closed and can fail its read.
class TrackedReader : public Reader {
 public:
  TrackedReader(std::string text, bool fail = false) : inner_(std::move(text)), fail_(fail) {}
  common::Result<size_t> Read(char* buf, size_t n) override {
    // Fails at the first call, before any byte of `inner_` is delivered.
    if (fail_) return {0, common::Error("disk on fire")};
    return inner_.Read(buf, n);
  }
  common::Error Close() override {
    // Counted rather than flagged, so that a test can tell one close from two.
    ++closed;
    return {};
  }
  int closed = 0;

 private:
  StringReader inner_;
  bool fail_;
};

std::string BodyText(const HTTPRequest& req) {
  // A body that is a stream or absent gives a marker text, so a comparison fails readably and no
  // null pointer is followed.
  const auto* bytes = std::get_if<std::string>(&req.Body);
  return bytes ? *bytes : "<not bytes>";
}

TEST(CanonicalHeaderKey, Cases) {
  // A doubled or leading dash still starts a word, a leading digit takes the place of the capital,
  // and an empty key stays empty.
  const std::pair<const char*, const char*> cases[] = {
      {"content-type", "Content-Type"},
      {"X-TRACE-id", "X-Trace-Id"},
      {"accept", "Accept"},
      {"x--y", "X--Y"},
      {"-a", "-A"},
      {"1st-key", "1st-Key"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(CanonicalHeaderKey(in), want) << in;
}

TEST(Request, HeadersAreStoredUnderCanonicalKeys) {
  auto req = NewRequest("http://h/")
                 .Add("x-custom", "a")
                 .Add("X-CUSTOM", "b")
                 .Set("accept", "text/plain")
                 .Build();
  ASSERT_FALSE(req.Err);
  EXPECT_EQ(req.Value.Header.Values("X-Custom"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(req.Value.Header.Values("Accept"), (std::vector<std::string>{"text/plain"}));
  // Set drops both earlier values although its key is spelled differently.
  auto replaced = NewRequest("http://h/").Add("x-a", "1").Add("x-a", "2").Set("X-a", "3").Build();
  EXPECT_EQ(replaced.Value.Header.Values("X-A"), (std::vector<std::string>{"3"}));
}

TEST(Request, MethodAndURL) {
  auto get = NewRequest("http://h/p?x=1").Query("a", "b c").Build();
  EXPECT_EQ(get.Value.Method, "");
  // The merged query is ordered by key, so the added `a` comes before the `x` already in the URL.
  EXPECT_EQ(get.Value.URL, "http://h/p?a=b+c&x=1");
  EXPECT_EQ(PostRequest("http://h/").Build().Value.Method, "POST");
  EXPECT_EQ(NewRequest("http://h/").Method("DELETE").Build().Value.Method, "DELETE");
  // 0x7f is a control character, so Build refuses the URL although the query to merge is fine.
  auto bad = NewRequest("http://h/\x7f").Query("a", "1").Build();
  EXPECT_TRUE(bad.Err);
}

// A URL that does not parse never reaches the transport: the build step
// refuses it with the parse error.
TEST(Request, URLThatDoesNotParseIsRefused) {
  // The rows break the scheme, host, port, user information, path or fragment, and the whole
  // message is compared. The message quotes the URL, so the control character of the last row
  // appears as the four characters \x01.
  const std::pair<const char*, const char*> refused[] = {
      {"://bad", "parse \"://bad\": missing protocol scheme"},
      {"http://[::1", "parse \"http://[::1\": missing ']' in host"},
      {"http://[::1]x/", "parse \"http://[::1]x/\": invalid port \"x\" after host"},
      {"http://h:port/", "parse \"http://h:port/\": invalid port \":port\" after host"},
      {"http://h/%zz", "parse \"http://h/%zz\": invalid URL escape \"%zz\""},
      {"http://h/a%2", "parse \"http://h/a%2\": invalid URL escape \"%2\""},
      {"http://h/#%x1", "parse \"http://h/#%x1\": invalid URL escape \"%x1\""},
      {"http://h%zz/", "parse \"http://h%zz/\": invalid URL escape \"%zz\""},
      {"http://h{/", "parse \"http://h{/\": invalid character \"{\" in host name"},
      {"http://a b@h/", "parse \"http://a b@h/\": net/url: invalid userinfo"},
      {"http://u:%zz@h/", "parse \"http://u:%zz@h/\": invalid URL escape \"%zz\""},
      {"1a:b/c", "parse \"1a:b/c\": first path segment in URL cannot contain colon"},
      {"http://h/\x01", "parse \"http://h/\\x01\": net/url: invalid control character in URL"},
  };
  for (const auto& [url, want] : refused) {
    auto built = NewRequest(url).Build();
    EXPECT_EQ(built.Err.Message(), want) << url;
  }
  // Near misses that must pass: a bad escape in the query, an empty port, a blank in the path, a
  // zone in an IPv6 host, and URLs without a host.
  const char* accepted[] = {
      "http://h/",
      "https://h:8443/a%2Fb?x=%zz",
      "http://[::1]:20000/p",
      "http://u:p@h/",
      "http://h:/",
      "/relative/path",
      "mailto:x@y",
      "http://h/a b",
      "http://[fe80::1%25eth0]/",
  };
  for (const char* url : accepted) EXPECT_FALSE(NewRequest(url).Build().Err) << url;
}

TEST(Request, FormBodyIsSortedAndPlusForBlank) {
  // Fields win over the custom body, and the form type replaces the caller's text/plain.
  auto req = PostRequest("http://h/")
                 .Set("Content-Type", "text/plain")
                 .Field("z", "a b")
                 .Field("a", "&=+")
                 .Field("z", "second")
                 .Body("ignored when there are fields")
                 .Build();
  ASSERT_FALSE(req.Err);
  // Keys are sorted, but the values of one key keep their order, so "a b" stays ahead of "second".
  // A literal plus becomes %2B, since a bare one stands for a blank.
  EXPECT_EQ(BodyText(req.Value), "a=%26%3D%2B&z=a+b&z=second");
  EXPECT_EQ(req.Value.Header.Get("Content-Type"), "application/x-www-form-urlencoded");
}

TEST(Request, MultipartLayout) {
  auto quoted = std::make_shared<TrackedReader>("one");
  // Ends in a line break of its own, so the body must show two before the next delimiter.
  auto second = std::make_shared<TrackedReader>("two\r\n");
  auto other = std::make_shared<TrackedReader>("3");
  auto req = PostRequest("http://h/")
                 .Field("note", "hello")
                 .File("up", {"a\"b\\c.txt", quoted, ""})
                 .File("up", {"second.bin", second, "image/png"})
                 .File("x\"y", {"line\r\nX-Evil: 1", other, "text/plain"})
                 .Build();
  ASSERT_FALSE(req.Err) << req.Err.Message();
  const std::string type = req.Value.Header.Get("Content-Type");
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_EQ(type.substr(0, prefix.size()), prefix);
  const std::string b = type.substr(prefix.size());
  EXPECT_EQ(b.size(), 60u);
  EXPECT_EQ(b.find_first_not_of("0123456789abcdef"), std::string::npos) << b;
  // A boundary that repeated could stand inside a body sent before.
  auto again = PostRequest("http://h/").File("up", {"x", nullptr, ""}).Build();
  // A null Content is allowed and gives an empty part.
  ASSERT_FALSE(again.Err) << again.Err.Message();
  EXPECT_NE(again.Value.Header.Get("Content-Type"), type);
  // Files come first, in the order of their field names, then the plain fields, so `note` is last
  // although it was added first.
  const std::string want =
      "--" + b + "\r\n" +
      "Content-Disposition: form-data; name=\"up\"; filename=\"a\\\"b\\\\c.txt\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n"
      "one\r\n--" +
      b + "\r\n" +
      "Content-Disposition: form-data; name=\"up\"; filename=\"second.bin\"\r\n"
      "Content-Type: image/png\r\n\r\n"
      "two\r\n\r\n--" +
      b + "\r\n" +
      "Content-Disposition: form-data; name=\"x\\\"y\"; filename=\"line%0D%0AX-Evil: 1\"\r\n"
      "Content-Type: text/plain\r\n\r\n"
      "3\r\n--" +
      b + "\r\n" +
      "Content-Disposition: form-data; name=\"note\"\r\n\r\n"
      "hello\r\n--" +
      b + "--\r\n";
  EXPECT_EQ(BodyText(req.Value), want);
  EXPECT_EQ(quoted->closed + second->closed + other->closed, 3);
}

TEST(Request, MultipartReadFailureStopsAndClosesWhatWasReached) {
  // Files are taken in the order of their field names: `a` is read in full, `b` fails and `c` is
  // not reached, hence the close counts 1, 1 and 0.
  auto first = std::make_shared<TrackedReader>("fine");
  auto broken = std::make_shared<TrackedReader>("", true);
  auto later = std::make_shared<TrackedReader>("never read");
  auto req = PostRequest("http://h/")
                 .File("a", {"1", first, ""})
                 .File("b", {"2", broken, ""})
                 .File("c", {"3", later, ""})
                 .Build();
  EXPECT_EQ(req.Err.Message(), "disk on fire");
  EXPECT_EQ(first->closed, 1);
  EXPECT_EQ(broken->closed, 1);
  EXPECT_EQ(later->closed, 0);
}

TEST(Request, CustomBodies) {
  EXPECT_TRUE(std::holds_alternative<std::monostate>(NewRequest("http://h/").Build().Value.Body));
  EXPECT_EQ(BodyText(PostRequest("http://h/").Body("raw \x01 text").Build().Value),
            "raw \x01 text");
  // The explicit length keeps the NUL; a bare literal would take the `const char*` overload and
  // end after "a".
  EXPECT_EQ(BodyText(PostRequest("http://h/").Body(std::string("a\0b", 3)).Build().Value),
            std::string("a\0b", 3));

  auto stream = std::make_shared<StringReader>("streamed");
  auto streamed = PostRequest("http://h/").Body(stream).Build();
  const auto* sent = std::get_if<std::shared_ptr<Reader>>(&streamed.Value.Body);
  ASSERT_NE(sent, nullptr);
  // Build passes on the same reader object and leaves the reading to the sender.
  EXPECT_EQ(sent->get(), stream.get());

  nlohmann::ordered_json doc = {{"zeta", 1}, {"alpha", "<&>"}, {"list", {true, nullptr}}};
  EXPECT_EQ(BodyText(PostRequest("http://h/").Body(doc).Build().Value),
            R"({"zeta":1,"alpha":"\u003c\u0026\u003e","list":[true,null]})");

  // JSON has no NaN, so the writer's error comes back behind the prefix that Build adds.
  auto nan = PostRequest("http://h/").Body(nlohmann::ordered_json{{"x", std::nan("")}}).Build();
  EXPECT_EQ(nan.Err.Message(), "Invalid JSON request: json: unsupported value: NaN");
}

TEST(BasicAuthorization, EncodesUserColonPassword) {
  // An empty password still leaves the colon: "cf:" is three bytes and so gives four characters
  // without padding.
  EXPECT_EQ(BasicAuthorization("cf", ""), "Basic Y2Y6");
  EXPECT_EQ(BasicAuthorization("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  EXPECT_EQ(Base64Encode(""), "");
  // Sixteen bits split into 111111, 111111 and 1110 filled up with two zeros: 63, 63 and 56, which
  // are "/", "/" and "4", plus one padding sign.
  EXPECT_EQ(Base64Encode("\xff\xfe"), "//4=");
}

}  // namespace
}  // namespace common::rest
