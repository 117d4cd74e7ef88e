// The libcurl transport, built as the run-time module corvane_curl.so so that
// only programs that send a request load libcurl.
#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "common/format.hpp"
#include "common/rest/http_client.hpp"

namespace common::rest {
namespace {

constexpr long kConnectTimeoutSeconds = 30;

bool IsTokenChar(unsigned char c) {
  if (c <= 0x20 || c >= 0x7f) return false;
  return std::strchr("()<>@,;:\\\"/[]?={}", c) == nullptr;
}

// Names and values that would break the request's framing are refused, as
// the platform's own client refuses them: a line break in a value would
// let it add header lines of its own.
common::Error CheckHeader(const std::string& name, const std::vector<std::string>& values) {
  if (name.empty()) return common::Error("net/http: invalid header field name \"\"");
  for (unsigned char c : name) {
    if (!IsTokenChar(c)) {
      return common::Error(common::Sprintf("net/http: invalid header field name %q", {name}));
    }
  }
  for (const auto& v : values) {
    for (unsigned char c : v) {
      if (c == '\r' || c == '\n' || c == '\0') {
        return common::Error(
            common::Sprintf("net/http: invalid header field value for %q", {name}));
      }
    }
  }
  return {};
}

// The hosts that go around a proxy: those of NO_PROXY (or no_proxy) and,
// as with the platform's own client, always the loopback addresses.
std::string NoProxyHosts() {
  const char* env = std::getenv("NO_PROXY");
  if (env == nullptr || *env == '\0') env = std::getenv("no_proxy");
  std::string hosts = env != nullptr ? env : "";
  if (!hosts.empty()) hosts += ',';
  return hosts + "localhost,127.0.0.1,::1";
}

std::string TitleCase(std::string method) {
  for (size_t i = 0; i < method.size(); ++i) {
    char& c = method[i];
    if (i == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (i > 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return method;
}

// One request in flight. The answer body is pulled: each read drives the
// transfer until data has arrived, so a large body never sits in memory whole.
class Transfer {
 public:
  Transfer() : multi_(curl_multi_init()), easy_(curl_easy_init()) { errbuf_[0] = '\0'; }
  ~Transfer() {
    if (added_) curl_multi_remove_handle(multi_, easy_);
    curl_easy_cleanup(easy_);
    curl_multi_cleanup(multi_);
    curl_slist_free_all(headers_);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  common::Error Start(const HTTPRequest& req);

  // Drives the transfer until body data or the end has arrived.
  void WaitForBody() {
    while (pos_ == buf_.size() && !done_) Pump();
  }

  common::Result<size_t> Read(char* out, size_t n) {
    WaitForBody();
    if (pos_ < buf_.size()) {
      const size_t count = std::min(n, buf_.size() - pos_);
      std::memcpy(out, buf_.data() + pos_, count);
      pos_ += count;
      if (pos_ == buf_.size()) {
        buf_.clear();
        pos_ = 0;
      }
      return {count, {}};
    }
    if (result_ != CURLE_OK) return {0, common::Error(FailureText())};
    return {0, {}};
  }

  bool Failed() const { return result_ != CURLE_OK; }
  bool Answered() const { return got_body_ || StatusCode() != 0; }

  int StatusCode() const {
    long code = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    return static_cast<int>(code);
  }

  Header TakeHeader() { return std::move(header_); }

  // The failure as the caller sees it: method, URL and reason.
  std::string FailureText() const {
    std::string reason;
    if (!body_error_.empty()) {
      reason = body_error_;
    } else if (errbuf_[0] != '\0') {
      reason = errbuf_;
    } else {
      reason = curl_easy_strerror(result_);
    }
    return common::Sprintf("%s %q: %s", {TitleCase(method_), url_, reason});
  }

 private:
  void Pump() {
    int running = 0;
    const CURLMcode mc = curl_multi_perform(multi_, &running);
    if (mc != CURLM_OK) {
      Finish(CURLE_RECV_ERROR, curl_multi_strerror(mc));
      return;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
      if (msg->msg == CURLMSG_DONE) Finish(msg->data.result, nullptr);
    }
    if (!done_ && pos_ == buf_.size()) curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
  }

  void Finish(CURLcode result, const char* reason) {
    done_ = true;
    result_ = result;
    if (reason != nullptr && errbuf_[0] == '\0') {
      std::strncpy(errbuf_, reason, sizeof errbuf_ - 1);
      errbuf_[sizeof errbuf_ - 1] = '\0';
    }
  }

  static size_t OnBody(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    t->received_ += size * n;
    if (t->answer_limit_ > 0 && t->received_ > t->answer_limit_) {
      // Refused as it arrives: a huge answer never sits in memory.
      t->body_error_ = common::Sprintf("the answer is larger than %d bytes", {t->answer_limit_});
      return 0;
    }
    t->buf_.append(data, size * n);
    t->got_body_ = true;
    return size * n;
  }

  static size_t OnHeader(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::string_view line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      // A new answer (after a redirect or an interim 1xx) replaces the last.
      t->header_ = Header();
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
      }
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        value.remove_suffix(1);
      }
      t->header_.Add(line.substr(0, colon), std::string(value));
    }
    return size * n;
  }

  static size_t OnUpload(char* out, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    auto got = t->upload_->Read(out, size * n);
    if (got.err) {
      t->body_error_ = got.err.Message();
      return CURL_READFUNC_ABORT;
    }
    return got.value;
  }

  CURLM* multi_;
  CURL* easy_;
  bool added_ = false;
  curl_slist* headers_ = nullptr;
  std::string method_;
  std::string url_;
  std::string no_proxy_;
  std::string body_bytes_;
  std::shared_ptr<Reader> upload_;
  std::string body_error_;
  Header header_;
  std::string buf_;
  size_t pos_ = 0;
  size_t answer_limit_ = 0;
  size_t received_ = 0;
  bool got_body_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  char errbuf_[CURL_ERROR_SIZE];
};

common::Error Transfer::Start(const HTTPRequest& req) {
  method_ = req.Method.empty() ? "GET" : req.Method;
  url_ = req.URL;
  if (multi_ == nullptr || easy_ == nullptr) return common::Error("cannot start libcurl");
  for (const auto& [name, values] : req.header) {
    if (auto err = CheckHeader(name, values)) return err;
  }

  CURL* e = easy_;
  curl_easy_setopt(e, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf_);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Token requests carry a refresh token or a password in their body, which
  // a 307 or 308 would send again to wherever it points: a redirect is an
  // answer like any other.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  if (req.Deadline.count() > 0) {
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(req.Deadline.count()));
  }
  answer_limit_ = req.AnswerLimit;
  no_proxy_ = NoProxyHosts();
  curl_easy_setopt(e, CURLOPT_NOPROXY, no_proxy_.c_str());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, this);

  const bool has_body = !std::holds_alternative<std::monostate>(req.Body);
  const bool body_method = method_ == "POST" || method_ == "PUT" || method_ == "PATCH";
  if (has_body || body_method) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    if (const auto* stream = std::get_if<std::shared_ptr<Reader>>(&req.Body); stream && *stream) {
      // Unknown length: sent chunked.
      upload_ = *stream;
      curl_easy_setopt(e, CURLOPT_READFUNCTION, &Transfer::OnUpload);
      curl_easy_setopt(e, CURLOPT_READDATA, this);
    } else {
      if (const auto* bytes = std::get_if<std::string>(&req.Body)) body_bytes_ = *bytes;
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, body_bytes_.data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_bytes_.size()));
    }
    if (method_ != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method_.c_str());
  } else if (method_ == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (method_ != "GET") {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method_.c_str());
  }

  // Only the caller's headers go out: curl's own Accept, Expect and POST
  // Content-Type are switched off unless the caller set them.
  for (const auto& [name, values] : req.header) {
    for (const auto& v : values) {
      // "Name;" is curl's way to send a header with an empty value.
      const std::string line = v.empty() ? name + ";" : name + ": " + v;
      headers_ = curl_slist_append(headers_, line.c_str());
    }
  }
  for (const char* name : {"Accept", "Expect", "Content-Type"}) {
    if (req.header.Values(name).empty()) {
      headers_ = curl_slist_append(headers_, (std::string(name) + ":").c_str());
    }
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers_);

  if (curl_multi_add_handle(multi_, easy_) != CURLM_OK)
    return common::Error("cannot start libcurl");
  added_ = true;
  return {};
}

class ResponseBody : public Reader {
 public:
  explicit ResponseBody(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
  common::Result<size_t> Read(char* buf, size_t n) override {
    if (!transfer_) return {0, common::Error("read on closed response body")};
    return transfer_->Read(buf, n);
  }
  common::Error Close() override {
    transfer_.reset();
    return {};
  }

 private:
  std::unique_ptr<Transfer> transfer_;
};

class CurlClient : public HTTPClient {
 public:
  common::Result<std::unique_ptr<HTTPResponse>> Send(const HTTPRequest& req) override {
    auto transfer = std::make_unique<Transfer>();
    if (auto err = transfer->Start(req)) return {nullptr, err};
    transfer->WaitForBody();
    if (transfer->Failed() && !transfer->Answered()) {
      return {nullptr, common::Error(transfer->FailureText())};
    }
    auto resp = std::make_unique<HTTPResponse>();
    resp->StatusCode = transfer->StatusCode();
    resp->header = transfer->TakeHeader();
    resp->Body = std::make_unique<ResponseBody>(std::move(transfer));
    return {std::move(resp), {}};
  }
};

}  // namespace
}  // namespace common::rest

// The module's one entry; everything else in it stays hidden.
extern "C" __attribute__((visibility("default"))) common::rest::HTTPClient* CorvaneNewHTTPClient() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  if (!ready) return nullptr;
  // Stateless: every request brings its own handles, so one instance serves all.
  static common::rest::CurlClient client;
  return &client;
}
