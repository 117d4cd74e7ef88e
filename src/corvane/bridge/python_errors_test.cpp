// The report of an unexpected error (a bug): where each frame is, file and
// line, and the exception last, also for frames of the frozen modules, whose
// code carries no source. Every case runs in a folder holding files named
// like the sources of the frames: the report must not take their lines for
// the carried ones.
#include "corvane/bridge/python_errors.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/testing/files.hpp"
#include "common/testing/temp_dir.hpp"
#include "corvane/bridge/testing/bridge_test_support.hpp"
#include "corvane/bridge/testing/child_process.hpp"

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
using common::testing::TempDir;
using common::testing::WriteFile;

struct ReportCase {
  const char* name;
  std::vector<Module> modules;
  std::string main;
  // The report, with "line N" for the lines of frozen modules (they are
  // Debian's sources of the carried version).
  std::string report;
};

const Module kFetchingCluster{"cluster.py", "cluster",
                              "import requests\n"
                              "\n"
                              "\n"
                              "def fetch():\n"
                              "    return requests.get(None)\n"};

std::vector<ReportCase> ReportCases() {
  return {
      {"FrozenModuleCalledFromTheMainScript",
       {},
       "import json\njson.loads(b'\\xff')\n",
       "Traceback (most recent call last):\n"
       "  File \"<string>\", line 2, in <module>\n"
       "    json.loads(b'\\xff')\n"
       "  File \"<frozen json>\", line N, in loads\n"
       "UnicodeDecodeError: 'utf-8' codec can't decode byte 0xff in position 0: invalid start "
       "byte\n"},
      {"FrozenPackageCalledFromACarriedModule",
       {kFetchingCluster},
       "cluster.fetch()\n",
       "Traceback (most recent call last):\n"
       "  File \"<string>\", line 1, in <module>\n"
       "    cluster.fetch()\n"
       "  File \"cluster.py\", line 5, in fetch\n"
       "    return requests.get(None)\n"
       "           ^^^^^^^^^^^^^^^^^^\n"
       "  File \"<frozen requests.api>\", line N, in get\n"
       "  File \"<frozen requests.api>\", line N, in request\n"
       "  File \"<frozen requests.sessions>\", line N, in request\n"
       "  File \"<frozen requests.sessions>\", line N, in prepare_request\n"
       "  File \"<frozen requests.models>\", line N, in prepare\n"
       "  File \"<frozen requests.models>\", line N, in prepare_url\n"
       "requests.exceptions.MissingSchema: Invalid URL 'None': No scheme supplied. Perhaps you "
       "meant http://None?\n"},
      // Carried code called back from frozen code: both keep their places.
      {"CarriedCallbackBelowFrozenFrames",
       {},
       "import json\n"
       "\n"
       "def hook(pairs):\n"
       "    return pairs['missing']\n"
       "\n"
       "json.loads('{\"a\": 1}', object_hook=hook)\n",
       "Traceback (most recent call last):\n"
       "  File \"<string>\", line 6, in <module>\n"
       "    json.loads('{\"a\": 1}', object_hook=hook)\n"
       "  File \"<frozen json>\", line N, in loads\n"
       "  File \"<frozen json.decoder>\", line N, in decode\n"
       "  File \"<frozen json.decoder>\", line N, in raw_decode\n"
       "  File \"<string>\", line 4, in hook\n"
       "    return pairs['missing']\n"
       "           ~~~~~^^^^^^^^^^^\n"
       "KeyError: 'missing'\n"},
      {"ChainedErrorsEachWithTheirFrames",
       {},
       "import json\n"
       "try:\n"
       "    json.loads('{')\n"
       "except ValueError as e:\n"
       "    raise RuntimeError('settings unreadable') from e\n",
       "Traceback (most recent call last):\n"
       "  File \"<string>\", line 3, in <module>\n"
       "    json.loads('{')\n"
       "  File \"<frozen json>\", line N, in loads\n"
       "  File \"<frozen json.decoder>\", line N, in decode\n"
       "  File \"<frozen json.decoder>\", line N, in raw_decode\n"
       "json.decoder.JSONDecodeError: Expecting property name enclosed in double quotes: line 1 "
       "column 2 (char 1)\n"
       "\n"
       "The above exception was the direct cause of the following exception:\n"
       "\n"
       "Traceback (most recent call last):\n"
       "  File \"<string>\", line 5, in <module>\n"
       "    raise RuntimeError('settings unreadable') from e\n"
       "RuntimeError: settings unreadable\n"},
  };
}

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class ErrorReport : public ::testing::TestWithParam<ReportCase> {};

// `report` with the line number of every frame in a frozen module written
// "N": those lines are the library's, not the test's. (Not std::regex: GCC 12
// warns falsely of its internals in the sanitizer build.)
std::string WithoutFrozenLineNumbers(const std::string& report) {
  std::string out;
  size_t from = 0;
  for (size_t at; (at = report.find("File \"<frozen ", from)) != std::string::npos;) {
    const size_t close = report.find(">\", line ", at);
    if (close == std::string::npos) break;
    size_t digits = close + std::strlen(">\", line ");
    out.append(report, from, digits - from);
    while (digits < report.size() && report[digits] >= '0' && report[digits] <= '9') ++digits;
    out += "N";
    from = digits;
  }
  out.append(report, from, std::string::npos);
  return out;
}

TEST_P(ErrorReport, NamesEveryFrameAndEndsWithTheException) {
  const ReportCase& c = GetParam();
  TempDir dir;
  const fs::path work = fs::path(dir.Path()) / "work";
  std::vector<std::string> decoys = {"<string>", "tarnix.py", "<frozen json>", "json"};
  for (const Module& m : c.modules) decoys.push_back(m.FileName);
  for (const std::string& name : decoys) {
    std::string lines;
    // Appended piece by piece: GCC 12 at -O3 warns falsely (restrict) of a
    // literal prepended to a temporary string.
    for (int i = 1; i <= 10; ++i) {
      lines += "decoy line ";
      lines += std::to_string(i);
      lines += "\n";
    }
    WriteFile(work / name, lines);
  }
  BridgeCall call;
  call.PluginDir = dir.Path().c_str();
  const ChildResult r = RunInChild([&] {
    if (chdir(work.c_str()) != 0) return 98;
    return RunScripts(call, c.modules, c.main);
  });
  EXPECT_EQ(r.Status, kReturned + 3) << r.Err;
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(WithoutFrozenLineNumbers(r.Err), c.report);
}

INSTANTIATE_TEST_SUITE_P(BridgeScripts, ErrorReport, ::testing::ValuesIn(ReportCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// An exception whose text cannot be had still gets its place and its name.
TEST(ErrorReportOf, AnExceptionWhoseTextFails) {
  TempDir dir;
  BridgeCall call;
  call.PluginDir = dir.Path().c_str();
  const ChildResult r = RunInChild([&] {
    return RunScripts(call, {},
                      "class Odd(Exception):\n"
                      "    def __str__(self):\n"
                      "        raise TypeError('no text')\n"
                      "raise Odd()\n");
  });
  EXPECT_EQ(r.Status, kReturned + 3) << r.Err;
  EXPECT_NE(r.Err.find("File \"<string>\", line 4, in <module>"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("Odd: <exception str() failed>"), std::string::npos) << r.Err;
}

}  // namespace
}  // namespace corvane::testing
