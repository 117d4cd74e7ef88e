// Runs of the bridge module on small test scripts, each in a forked child:
// the interpreter writes to the real file descriptors and may end the process.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/testing/temp_dir.hpp"
#include "corvane/bridge/testing/bridge_test_support.hpp"
#include "corvane/bridge/testing/child_process.hpp"

namespace corvane::testing {
namespace {

using common::testing::TempDir;

const char kCert[] = "CERT\r\n";
const PyFile kCertRow{kCert, 6, "cert.pem", ""};

enum class Dir { kTemp, kNull, kMissing };

// One script run and what it must leave behind. status is the child's exit status: kReturned plus
// the result code when the bridge returned (100 + 2 = 102), or the bare exit code when the run
// ended the process.
struct RunCase {
  const char* name;
  std::vector<Module> modules;
  std::string main;
  int status;
  std::string out;
  std::string err;                        // compared whole, unless err_has is given
  std::vector<std::string> err_has = {};  // pieces of a traceback
  Dir dir = Dir::kTemp;
};

const Module kCluster{"cluster.py", "cluster",
                      "from exception import CorvaneException\n"
                      "def fail(text):\n"
                      "    raise CorvaneException(text)\n"
                      "def crash():\n"
                      "    raise ValueError('bad value')\n"};
// Listed after a module that fails, or with a directory that cannot be used: if loading went on,
// its line would turn up in the output and fail the case.
const Module kPrintsWhenLoaded{"service.py", "service", "print('service loaded')\n"};

// Main scripts name loaded modules (cluster, exception, apiclient) without importing them, so they
// must be globals of __main__. A CorvaneException is printed with a newline added, hence two after
// a text that ends in its own. An interrupt ends the process with 130 (128 + SIGINT, 2) and a
// broken pipe with 141 (128 + SIGPIPE, 13); both lie outside the 100 to 103 of a returned result.
std::vector<RunCase> RunCases() {
  return {
      {"MainEndsNormallyAfterErrorText",
       {ExceptionModule()},
       "import sys\nprint(__name__)\nsys.stderr.write('error text\\n')\n",
       kReturned + 0,
       "__main__\n",
       "error text\n"},
      {"CorvaneExceptionFromModuleShowsOnlyItsText",
       {ExceptionModule(), kCluster},
       "cluster.fail('no such service was found.\\n')\n",
       kReturned + 2,
       "",
       "no such service was found.\n\n"},
      {"SubclassWithAnotherNameIsUnexpected",
       {ExceptionModule()},
       "class OtherError(exception.CorvaneException):\n    pass\nraise OtherError('boom')\n",
       kReturned + 3,
       "",
       "",
       {"Traceback (most recent call last):\n", "File \"<string>\", line 3", "OtherError: boom\n"}},
      {"OtherExceptionShowsModuleFileName",
       {ExceptionModule(), kCluster},
       "cluster.crash()\n",
       kReturned + 3,
       "",
       "",
       {"File \"cluster.py\", line 5, in crash", "ValueError: bad value\n"}},
      {"CompileFailureStopsLoading",
       {ExceptionModule(), {"bad.py", "bad", "def broken(:\n"}, kPrintsWhenLoaded},
       "print('main ran')\n",
       kReturned + 2,
       "",
       "Something is wrong when compile bad.py\n"},
      {"ImportFailureStopsLoading",
       {ExceptionModule(),
        {"apiclient.py", "apiclient", "import no_such_package_here\n"},
        kPrintsWhenLoaded},
       "print('main ran')\n",
       kReturned + 2,
       "",
       "Something is wrong when import module apiclient\n"},
      {"InstalledPackagesAndExtensionModulesLoad",
       {{"apiclient.py", "apiclient", "import requests\n"}},
       "import _json, _ssl\nprint(apiclient.requests.__name__)\n",
       kReturned + 0,
       "requests\n",
       ""},
      {"ExitWithOneEndsProcess",
       {ExceptionModule()},
       "import sys\nprint('partial')\nsys.exit(1)\n",
       1,
       "partial\n",
       ""},
      {"ExitWithoutCodeEndsProcessWithZero", {}, "raise SystemExit()\n", 0, "", ""},
      {"ExitWithTextPrintsIt", {}, "raise SystemExit('stopped')\n", 1, "", "stopped\n"},
      {"InterruptSaysSoWithoutTraceback",
       {ExceptionModule()},
       "print('partial')\nraise KeyboardInterrupt\n",
       130,
       "partial\n",
       "Interrupted.\n"},
      {"InterruptWhileModulesLoad",
       {ExceptionModule(),
        {"apiclient.py", "apiclient", "raise KeyboardInterrupt\n"},
        kPrintsWhenLoaded},
       "print('main ran')\n",
       130,
       "",
       "Interrupted.\n"},
      {"ReaderGoneEndsQuietly", {}, "raise BrokenPipeError(32, 'Broken pipe')\n", 128 + 13, "", ""},
      {"OutputThatCannotBeWrittenFails",
       {},
       "raise OSError(28, 'No space left on device')\n",
       1,
       "",
       "Cannot write the output: No space left on device\n"},
      {"OtherOSErrorIsABug",
       {},
       "raise OSError(2, 'No such file')\n",
       kReturned + 3,
       "",
       "",
       {"Traceback (most recent call last):\n", "FileNotFoundError: [Errno 2] No such file\n"}},
      {"NullPluginDirectory",
       {kPrintsWhenLoaded},
       "print('main ran')\n",
       kReturned + 2,
       "",
       "Fatal error. Plugin install path should have value.\n",
       {},
       Dir::kNull},
      {"MissingPluginDirectoryLoadsNoModule",
       {kPrintsWhenLoaded},
       "print('main ran')\n",
       kReturned + 2,
       "",
       "Can not open file for writing: /nonexistent-corvane-plugin-dir/cert.pem\n",
       {},
       Dir::kMissing},
  };
}

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class BridgeRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(BridgeRun, ResultAndOutput) {
  const RunCase& c = GetParam();
  TempDir dir;
  BridgeCall call;
  call.PluginDir = c.dir == Dir::kTemp      ? dir.Path().c_str()
                   : c.dir == Dir::kMissing ? "/nonexistent-corvane-plugin-dir"
                                            : nullptr;
  call.Files.WriteBack = {&kCertRow, 1};
  const ChildResult r = RunInChild([&] {
    const int status = RunScripts(call, c.modules, c.main);
    std::printf("returned\n");  // never seen after a script's exit
    return status;
  });
  // For a child ended by a signal, Status is the signal's number, so it must not reach the
  // comparison with an exit code.
  ASSERT_TRUE(r.Exited) << "signal " << r.Status << "\n" << r.Err;
  EXPECT_EQ(r.Status, c.status) << r.Err;
  // Tells the bridge's own results, 100 to 103, from a process that ended inside the run. Status
  // 102 expects the line printed after RunScripts; with 130 or 1 that line is never reached.
  const bool returned = c.status >= kReturned && c.status <= kReturned + 3;
  EXPECT_EQ(r.Out, c.out + (returned ? "returned\n" : ""));
  if (c.err_has.empty()) {
    EXPECT_EQ(r.Err, c.err);
  } else {
    for (const std::string& piece : c.err_has)
      EXPECT_NE(r.Err.find(piece), std::string::npos) << piece << " in\n" << r.Err;
  }
}

INSTANTIATE_TEST_SUITE_P(BridgeScripts, BridgeRun, ::testing::ValuesIn(RunCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Read whole and in binary mode, as marshalled code may hold any byte. A file that cannot be
// opened gives an empty string, which the size check in the test below catches.
std::string CodeFixture() {
  std::ifstream in(CORVANE_CODE_FIXTURE, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Code compiled at build time runs only when it is this interpreter's; any
// other code is passed over for the text, never run or reported.
TEST(BridgeCarriedCode, RunWhenTheInterpretersElseTheText) {
  const std::string code = CodeFixture();
  ASSERT_GT(code.size(), 4u);
  std::string other_magic = code;
  // An XOR with a value other than zero changes the byte whatever it was, so the magic number
  // cannot match.
  other_magic[0] = static_cast<char>(other_magic[0] ^ 0x55);
  // Keeps the right magic number, so that the failure comes in unmarshalling and not in the
  // comparison before it.
  const std::string unreadable = code.substr(0, 4) + "not a marshalled code object";
  // Valid marshal data of the wrong type: 'i' marks an integer, followed by four little-endian
  // bytes. The length 5 is needed because the literal holds NULs, at which a plain conversion
  // would stop.
  const std::string not_code = code.substr(0, 4) + std::string("i\x2a\0\0\0", 5);  // 42
  // Says text where the fixture says code, so the output shows which of the two ran; __name__
  // tells the module from the main script.
  const std::string text = "print('%s ran from its text' % __name__)\n";
  // The module and the main script get the same bytes in each row, so both ways of loading are
  // tested.
  struct Case {
    const char* name;
    std::string module_code;
    std::string main_code;
    std::string out;
  } cases[] = {
      {"carried code", code, code, "from_code ran from its code\n__main__ ran from its code\n"},
      {"another interpreter's code", other_magic, other_magic,
       "from_code ran from its text\n__main__ ran from its text\n"},
      {"unreadable code", unreadable, unreadable,
       "from_code ran from its text\n__main__ ran from its text\n"},
      {"not a code object", not_code, not_code,
       "from_code ran from its text\n__main__ ran from its text\n"},
      {"magic number only", code.substr(0, 4), code.substr(0, 4),
       "from_code ran from its text\n__main__ ran from its text\n"},
      {"no code", "", "", "from_code ran from its text\n__main__ ran from its text\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    BridgeCall call;
    call.PluginDir = dir.Path().c_str();
    const ChildResult r = RunInChild([&] {
      return RunScripts(call, {{"from_code.py", "from_code", text, c.module_code}}, text,
                        c.main_code);
    });
    EXPECT_EQ(r.Status, kReturned) << c.name << "\n" << r.Err;
    EXPECT_EQ(r.Out, c.out) << c.name;
    EXPECT_EQ(r.Err, "") << c.name;
  }
}

// surrogateescape maps each byte that does not decode as UTF-8 to one code point, 0xb0 to U+DCB0
// for example, and back to the same byte when encoding. Valid UTF-8, as in AccountID, decodes to
// ordinary characters.
TEST(BridgeGlobals, PublishedAsTextKeepingEveryByte) {
  TempDir dir;
  BridgeCall call;
  call.PluginDir = dir.Path().c_str();
  call.IAMToken = "Bearer abc";
  call.AccountID = "acc\xe4\xb8\xad";  // UTF-8
  call.ResourceGroup = "grp\xb0\xa1";  // GB18030, not UTF-8
  call.JoinedArgs = "user-list,\xff";  // neither
  call.Trace = "/tmp/trace log";
  const ChildResult r = RunInChild([&] {
    // Writes encoded bytes to the underlying buffer, so the result does not hang on the encoding
    // or error handler of the text stream.
    return RunScripts(call, {},
                      "import sys\n"
                      "for name in ('IAM_token', 'Nb_plugin_dir', 'User_account_id',\n"
                      "             'Resource_group_id', 'Nb_pass_args', 'Nb_trace'):\n"
                      "    value = globals()[name]\n"
                      "    sys.stdout.buffer.write(b'%s %s [%s]\\n' % (name.encode(),\n"
                      "        type(value).__name__.encode(),\n"
                      "        value.encode('utf-8', 'surrogateescape')))\n");
  });
  EXPECT_EQ(r.Status, kReturned) << r.Err;
  EXPECT_EQ(
      r.Out,
      "IAM_token str [Bearer abc]\nNb_plugin_dir str [" + dir.Path() +
          "]\nUser_account_id str [acc\xe4\xb8\xad]\nResource_group_id str "
          "[grp\xb0\xa1]\nNb_pass_args str [user-list,\xff]\nNb_trace str [/tmp/trace log]\n");
}

// The escaped bytes pass from Nb_pass_args through the exception's text to stderr, which must turn
// U+DCFF and U+DCFE back into 0xff and 0xfe rather than fail on them.
TEST(BridgeGlobals, MessageQuotingRawArgumentGivesItsBytesBack) {
  TempDir dir;
  BridgeCall call;
  call.PluginDir = dir.Path().c_str();
  call.JoinedArgs = "\xff\xfe";
  const ChildResult r = RunInChild([&] {
    return RunScripts(call, {ExceptionModule()},
                      "raise exception.CorvaneException("
                      "'Cannot decode the parameter: %s' % Nb_pass_args)\n");
  });
  EXPECT_EQ(r.Status, kReturned + 2);
  EXPECT_EQ(r.Err, "Cannot decode the parameter: \xff\xfe\n");
}

// Python writes to the descriptors itself, so text left in the stdio buffer would come out after
// it. RunBridge flushes stdio first; the script's stdout must in turn be out before the exception
// text goes to stderr.
TEST(BridgeOutput, OrderHoldsOnOnePipe) {
  TempDir dir;
  BridgeCall call;
  call.PluginDir = dir.Path().c_str();
  const ChildResult r = RunInChild(
      [&] {
        std::printf("banner\n");  // buffered: stdout is a pipe
        // std::cout shares stdio's buffer by default, so the same flush covers this line.
        std::cout << "from iostream\n";
        const int status =
            RunScripts(call, {ExceptionModule()},
                       "print('200')\nraise exception.CorvaneException('refused')\n");
        std::printf("FAILED\n");
        return status;
      },
      /*combined=*/true);
  EXPECT_EQ(r.Status, kReturned + 2);
  EXPECT_EQ(r.Out, "banner\nfrom iostream\n200\nrefused\nFAILED\n");
}

// Python normally ignores SIGPIPE and SIGXFSZ once it starts; left like that, the program would no
// longer be ended by writing to a closed pipe.
TEST(BridgeSignals, DispositionsLeftAsFound) {
  TempDir dir;
  BridgeCall call;
  call.PluginDir = dir.Path().c_str();
  const ChildResult r = RunInChild([&] {
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    const int status = RunScripts(call, {}, "pass\n");
    struct sigaction pipe_action, size_action;
    sigaction(SIGPIPE, nullptr, &pipe_action);
    sigaction(SIGXFSZ, nullptr, &size_action);
    // A changed disposition gives 1, which cannot be mistaken for kReturned.
    return pipe_action.sa_handler == SIG_DFL && size_action.sa_handler == SIG_DFL ? status : 1;
  });
  EXPECT_EQ(r.Status, kReturned) << r.Err;
}

}  // namespace
}  // namespace corvane::testing
