// The modules the program carries, inside the carried interpreter: each one
// the build froze imports, and the code paths of requests whose imports only
// run when they are taken (a TLS failure, a proxy, a compressed answer, ...)
// find every module they ask for. The interpreter has no search path, so a
// module the build left out fails here with its name.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/rest/testing/recording_server.hpp"
#include "common/testing/temp_dir.hpp"
#include "corvane/bridge/testing/bridge_test_support.hpp"
#include "corvane/bridge/testing/child_process.hpp"
#include "embedded/carried_files.hpp"

namespace corvane::testing {
namespace {

using common::rest::testing::Answer;
using common::rest::testing::Received;
using common::rest::testing::RecordingServer;
using common::testing::TempDir;

std::vector<std::string> FrozenModuleNames() {
  std::ifstream in(CORVANE_FROZEN_LIST);
  std::vector<std::string> names;
  for (std::string name; in >> name;) names.push_back(name);
  return names;
}

// Runs `main` in the carried interpreter in a child; with `as_the_program`
// the carried lazy_modules is loaded first, as the program loads it, so that
// the deferred modules (idna, charset_normalizer, ...) come in its way.
ChildResult RunPython(const std::string& main, bool as_the_program) {
  TempDir dir;
  BridgeCall call;
  call.PluginDir = dir.Path().c_str();
  std::vector<Module> modules;
  if (as_the_program) {
    const common::EmbeddedFile& file = carried::lazy_modules_py();
    modules.push_back({"lazy_modules.py", "lazy_modules", std::string(file.c_str(), file.Size)});
  }
  return RunInChild([&] {
    // Proxies come from the environment: only the ones a case sets apply.
    for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY", "http_proxy",
                             "https_proxy", "all_proxy", "no_proxy"}) {
      unsetenv(name);
    }
    return RunScripts(call, modules, main);
  });
}

// Each module of LIST, imported: a line for each that fails, or that came
// from anywhere but the frozen table.
constexpr char kImportAll[] = R"(
import sys
with open(LIST, encoding='utf-8') as f:
    names = f.read().split()
for name in names:
    try:
        __import__(name)
    except BaseException as e:
        print('%s: %s: %s' % (name, type(e).__name__, e))
    else:
        if sys.modules[name].__spec__.origin != 'frozen':
            print('%s: not the frozen module' % name)
)";

// Frozen code carries no magic number: the interpreter would run bytecode of
// another version without a word. The build machine's python3 that wrote it
// must be of the carried interpreter's bytecode (a cross build included).
TEST(CarriedModules, FrozenCodeIsOfTheCarriedInterpretersBytecode) {
  const ChildResult r = RunPython(
      "import _frozen_importlib_external as external, sys\n"
      "sys.stdout.write(str(int.from_bytes(external.MAGIC_NUMBER, 'little')))\n",
      /*as_the_program=*/false);
  EXPECT_EQ(r.Status, kReturned) << r.Err;
  EXPECT_EQ(r.Out, CORVANE_GENERATOR_MAGIC);
}

TEST(CarriedModules, EveryFrozenModuleImports) {
  const std::vector<std::string> names = FrozenModuleNames();
  // requests alone brings well over a hundred.
  ASSERT_GT(names.size(), 100u) << "no module list at " << CORVANE_FROZEN_LIST;
  const ChildResult r = RunPython(
      std::string("LIST = '") + CORVANE_FROZEN_LIST + "'\n" + kImportAll, /*as_the_program=*/false);
  EXPECT_EQ(r.Status, kReturned) << r.Err;
  EXPECT_EQ(r.Out, "") << "modules of the frozen table that do not import";
  EXPECT_EQ(r.Err, "");
}

// Compressed as an HTTP answer is: gzip, or deflate (zlib's format).
std::string Compress(const std::string& text, bool gzip) {
  z_stream stream{};
  const int window_bits = gzip ? 16 + MAX_WBITS : MAX_WBITS;
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return {};
  }
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return rc == Z_STREAM_END ? out : std::string();
}

// What every case runs first: `outcome` prints what `case` returns, or names
// the module whose import failed anywhere among the errors a failure wraps
// (requests and urllib3 wrap what they catch), or the unexpected error.
constexpr char kPrelude[] = R"(import hashlib, json, ssl, sys
import requests

def causes(error):
    found, todo = [], [error]
    while todo:
        e = todo.pop(0)
        if isinstance(e, BaseException) and not any(e is f for f in found):
            found.append(e)
            todo += [getattr(e, 'reason', None), e.__cause__, e.__context__] + list(e.args)
    return found

def outcome(case):
    try:
        print(case())
    except Exception as e:
        missing = [c for c in causes(e) if isinstance(c, ImportError)]
        if missing:
            print('import failed: %s (%s)' % (missing[0].name, missing[0]))
        else:
            print('unexpected %s: %s' % (type(e).__name__, e))
)";

// Text in Windows-1252 whose letters outside ASCII (ü ö ß ä) have the same
// bytes in Latin-1 and its neighbours, so any fitting guess decodes it alike.
constexpr char kLatinText[] =
    "Gr\xfc\xdf"
    "e aus K\xf6ln! Die B\xfc"
    "cher sind gro\xdf und sch\xf6n, die M\xe4nner und Frauen lesen sie gern. "
    "Der Stra\xdf"
    "enverkehr in der Altstadt ist am Abend ruhig, und die Gesch\xe4"
    "fte schlie\xdf"
    "en fr\xfch.\n";

// What a proxy that will not tunnel answers.
Answer Forbidden() {
  Answer answer;
  answer.Status = 403;
  return answer;
}

// `bytes` as a Python expression.
std::string PythonBytes(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return "bytes.fromhex('" + hex + "')";
}

struct PathCase {
  const char* name;
  bool tls_server;
  std::vector<Answer> answers;  // queued before the case runs
  bool through_proxy;           // HTTPS_PROXY names the test's server
  std::string body;             // the body of `case()`; URL and CA are defined
  std::string out;
  std::string received = {};  // "METHOD target" of the one request, when checked
  bool unanswered = false;    // the request waits for an answer none queued
};

std::vector<PathCase> PathCases() {
  const std::string json_text = R"({"packed": "yes", "list": [1, 2.5, null, "\u00fc"]})";
  return {
      {"TlsFailureOfAnUnknownIssuer",
       true,
       {},
       false,
       "    try:\n"
       "        requests.get(URL, verify=CA, timeout=10)\n"
       "    except requests.exceptions.SSLError as e:\n"
       "        return [type(c).__name__ for c in causes(e)\n"
       "                if isinstance(c, ssl.SSLCertVerificationError)][:1]\n",
       "['SSLCertVerificationError']\n"},
      // No answer is queued: the server waits for one while the client times out.
      {"TimeOut",
       false,
       {},
       false,
       "    try:\n"
       "        requests.get(URL, timeout=0.5)\n"
       "    except requests.exceptions.ReadTimeout:\n"
       "        return 'timed out'\n",
       "timed out\n",
       "",
       true},
      {"HttpsProxy",
       false,
       {Forbidden()},
       true,
       "    try:\n"
       "        requests.get('https://corvane.invalid/x', timeout=10)\n"
       "    except requests.exceptions.ProxyError as e:\n"
       "        return 'refused by the proxy'\n",
       "refused by the proxy\n",
       "CONNECT corvane.invalid:443"},
      // The proxy takes the name as DNS would have: no query leaves the
      // machine, and the name it is asked for shows the IDNA encoding.
      {"IdnaHostName",
       false,
       {Forbidden()},
       true,
       "    try:\n"
       "        requests.get('https://b\xc3\xbc"
       "cher.invalid/', timeout=10)\n"
       "    except requests.exceptions.ProxyError as e:\n"
       "        return 'refused by the proxy'\n",
       "refused by the proxy\n",
       "CONNECT xn--bcher-kva.invalid:443"},
      {"GzipAnswer",
       false,
       {{200,
         {{"Content-Encoding", "gzip"}, {"Content-Type", "application/json"}},
         Compress(json_text, true)}},
       false,
       "    return requests.get(URL, timeout=10).json()\n",
       "{'packed': 'yes', 'list': [1, 2.5, None, '\xc3\xbc']}\n"},
      {"DeflateAnswer",
       false,
       {{200,
         {{"Content-Encoding", "deflate"}, {"Content-Type", "application/json"}},
         Compress(json_text, false)}},
       false,
       "    return requests.get(URL, timeout=10).json()\n",
       "{'packed': 'yes', 'list': [1, 2.5, None, '\xc3\xbc']}\n"},
      // No charset and no text type: requests asks the character detector.
      {"TextOfAnAnswerNotInUtf8",
       false,
       {{200, {}, kLatinText}},
       false,
       "    response = requests.get(URL, timeout=10)\n"
       "    assert response.encoding is None, response.encoding\n"
       "    expected = " +
           PythonBytes(kLatinText) + ".decode('cp1252')\n" +
           "    return response.text == expected or (response.apparent_encoding, "
           "response.text)\n",
       "True\n"},
      {"JsonOfAnAnswer",
       false,
       {{200,
         {{"Content-Type", "application/json"}},
         "{\"n\": 1e3, \"s\": \"\xc3\xa9t\xc3\xa9\"}"}},
       false,
       "    return requests.get(URL, timeout=10).json()\n",
       "{'n': 1000.0, 's': '\xc3\xa9t\xc3\xa9'}\n"},
      {"Hashes",
       false,
       {},
       false,
       "    return (hashlib.sha256(b'corvane').hexdigest()[:16],\n"
       "            hashlib.md5(b'corvane').hexdigest()[:16])\n",
       "('fa3c2684f6437e2a', 'ee6db0d2fe861043')\n"},
      {"DefaultTlsContext",
       false,
       {},
       false,
       "    context = ssl.create_default_context()\n"
       "    return context.verify_mode == ssl.CERT_REQUIRED and context.check_hostname\n",
       "True\n"},
  };
}

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class ImportsOnTheWay : public ::testing::TestWithParam<std::tuple<PathCase, bool>> {};

TEST_P(ImportsOnTheWay, FindEveryModule) {
  const auto& [c, as_the_program] = GetParam();
  RecordingServer server(c.tls_server);
  ASSERT_TRUE(server.running());
  for (const Answer& answer : c.answers) server.Expect(answer);
  std::string main = kPrelude;
  main += "URL = '" + server.URL("/answer") + "'\n";
  main += std::string("CA = '") + CORVANE_CERT_PEM + "'\n";
  if (c.through_proxy) {
    main += "import os\nos.environ['HTTPS_PROXY'] = '" + server.URL() + "'\n";
  }
  main += "def case():\n" + c.body + "outcome(case)\n";
  const ChildResult r = RunPython(main, as_the_program);
  EXPECT_EQ(r.Status, kReturned) << r.Err;
  EXPECT_EQ(r.Out, c.out) << r.Err;
  // Asked only when the case went as planned: a request that never came
  // would be waited for.
  if (!c.received.empty() && r.Out == c.out) {
    const Received received = server.Next();
    EXPECT_EQ(received.Method + " " + received.Target, c.received);
  }
  // Let go of a request still waiting, so the server ends quietly.
  if (c.unanswered) {
    Answer drop;
    drop.Drop = true;
    server.Expect(drop);
  }
}

INSTANTIATE_TEST_SUITE_P(CarriedModules, ImportsOnTheWay,
                         ::testing::Combine(::testing::ValuesIn(PathCases()), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "AsTheProgramLoads" : "");
                         });

}  // namespace
}  // namespace corvane::testing
