#include "common/rest/testing/recording_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "common/rest/http_client.hpp"

extern char** environ;

namespace common::rest::testing {
namespace {

// Waiting for the child is bounded so that a lost request fails the test
// instead of hanging it.
constexpr int kWaitMillis = 30000;

std::string Hex(const std::string& in) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : in) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string Unhex(const std::string& in) {
  std::string out;
  for (size_t i = 0; i + 1 < in.size(); i += 2) {
    out += static_cast<char>(std::stoi(in.substr(i, 2), nullptr, 16));
  }
  return out;
}

bool ReadLine(int fd, std::string& pending, std::string& line) {
  for (;;) {
    const size_t nl = pending.find('\n');
    if (nl != std::string::npos) {
      line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      return true;
    }
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, kWaitMillis) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    pending.append(buf, static_cast<size_t>(n));
  }
}

bool IEquals(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Runs a program found on PATH with its output discarded; true when it exits
// with status 0. No shell: the paths come from $TMPDIR.
bool RunQuietly(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace

std::vector<std::string> Received::Values(const std::string& name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : Headers) {
    if (IEquals(k, name)) out.push_back(v);
  }
  return out;
}

std::string Received::Header(const std::string& name) const {
  auto values = Values(name);
  if (values.empty()) return "<absent>";
  if (values.size() > 1) return "<repeated>";
  return values.front();
}

RecordingServer::RecordingServer(bool tls) : tls_(tls) {
  signal(SIGPIPE, SIG_IGN);
  std::string cert, key;
  if (tls_) {
    tls_dir_ = std::make_unique<common::testing::TempDir>();
    cert = tls_dir_->Path() + "/cert.pem";
    key = tls_dir_->Path() + "/key.pem";
    if (!RunQuietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                     "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj",
                     "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key,
                     "-out", cert})) {
      return;
    }
  }
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char python[] = RECORDING_SERVER_PYTHON;
  char script[] = RECORDING_SERVER_SCRIPT;
  char tls_flag[] = "--tls";
  std::vector<char*> argv = {python, script};
  if (tls_) {
    argv.insert(argv.end(), {tls_flag, cert.data(), key.data()});
  }
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, python, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  to_server_ = in[1];
  from_server_ = out[0];
  std::string line;
  if (ReadLine(from_server_, pending_, line) && line.rfind("PORT ", 0) == 0) {
    port_ = std::atoi(line.c_str() + 5);
  }
}

RecordingServer::~RecordingServer() {
  close(to_server_);
  close(from_server_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string RecordingServer::URL(const std::string& path) const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
}

void RecordingServer::Expect(const Answer& answer) {
  nlohmann::json a;
  a["status"] = answer.Status;
  a["headers"] = nlohmann::json::array();
  for (const auto& [k, v] : answer.Headers) a["headers"].push_back({k, v});
  a["body_hex"] = Hex(answer.Body);
  a["drop"] = answer.Drop;
  a["short"] = answer.ShortBody;
  const std::string line = a.dump() + "\n";
  if (write(to_server_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    std::abort();
  }
}

Received RecordingServer::Next() {
  Received r;
  std::string line;
  if (!ReadLine(from_server_, pending_, line)) return r;
  const auto doc = nlohmann::json::parse(line);
  r.Method = doc["method"];
  r.Target = doc["target"];
  for (const auto& h : doc["headers"]) r.Headers.emplace_back(h[0], h[1]);
  r.Body = Unhex(doc["body_hex"]);
  return r;
}

int ClosedPort() {
  // Bind a port and close it again: nothing listens there afterwards.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace common::rest::testing
