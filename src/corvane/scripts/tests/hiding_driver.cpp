// The program's hiding for tests that import the scripts with Debian's
// python3, where the interpreter's built-in module _hiding does not exist:
// tests/shim/_hiding.py sends each call here. One process holds the secrets
// of one run. On standard input, per call: "<function> <count>\n", then each
// argument as "<length>\n<bytes>"; on standard output: "<length>\n<bytes>".
#include <cstdio>
#include <string>
#include <vector>

#include "common/rest/secret_hider.hpp"

namespace {

bool ReadLine(std::string& line) {
  line.clear();
  for (int c = std::getchar(); c != EOF; c = std::getchar()) {
    if (c == '\n') return true;
    line += static_cast<char>(c);
  }
  return false;
}

bool ReadArgument(std::string& text) {
  std::string line;
  if (!ReadLine(line)) return false;
  text.resize(std::stoul(line));
  return std::fread(text.data(), 1, text.size(), stdin) == text.size();
}

std::string Call(const std::string& function, const std::vector<std::string>& args) {
  using namespace common::rest;
  SecretHider& hider = *RunSecrets();
  if (function == "hidden") return kPrivateDataHidden;
  if (function == "add_secret") {
    hider.AddSecret(args.at(0));
    return "";
  }
  if (function == "hide") return hider.HideSecrets(args.at(0));
  if (function == "hide_url") return hider.HideURL(args.at(0));
  if (function == "hide_text") return hider.HideText(args.at(0));
  if (function == "hide_field") return hider.HideHeaderValue(args.at(0), args.at(1));
  if (function == "is_credential_name") return IsCredentialName(args.at(0)) ? "1" : "";
  return "no such function: " + function;
}

}  // namespace

int main() {
  std::string line;
  while (ReadLine(line)) {
    const size_t blank = line.find(' ');
    std::vector<std::string> args(std::stoul(line.substr(blank + 1)));
    for (std::string& arg : args) {
      if (!ReadArgument(arg)) return 1;
    }
    const std::string answer = Call(line.substr(0, blank), args);
    std::printf("%zu\n", answer.size());
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    std::fflush(stdout);
  }
  return 0;
}
