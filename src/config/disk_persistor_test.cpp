#include "config/disk_persistor.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "common/json_fields.hpp"
#include "common/replace_file.hpp"
#include "common/testing/captured_output.hpp"
#include "config/file_test_support.hpp"

namespace config {
namespace {

using namespace config::testing;

// A small record that decodes and encodes through its field table.
struct Record : DataInterface {
  std::string Name = "default";
  int64_t Count = 0;
  bool fail_marshal = false;

  static constexpr auto Fields() {
    return std::tuple{common::Key("Name", &Record::Name), common::Key("Count", &Record::Count)};
  }
  common::Result<std::string> Marshal() override {
    if (fail_marshal) return {{}, common::Error("marshal failed")};
    return common::Marshal(*this, common::kPretty);
  }
  common::Error Unmarshal(std::string_view bytes) override {
    return common::Unmarshal(bytes, *this);
  }
};

constexpr const char* kDefaults = "{\n  \"Name\": \"default\",\n  \"Count\": 0\n}";

class DiskPersistorTest : public TempDirTest {
 protected:
  static mode_t Mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // The kept copies of damaged files in `root_`, sorted.
  std::vector<std::string> Damaged() const {
    std::vector<std::string> names;
    for (const auto& name : DirectoryEntries(root_)) {
      if (name.starts_with("config.json.damaged-")) names.push_back(name);
    }
    return names;
  }
};

TEST_F(DiskPersistorTest, LoadIntoAMissingDirectoryCreatesItAndWritesTheDefaults) {
  const std::string dir = root_ + "/a/b";
  DiskPersistor p(dir + "/config.json");
  EXPECT_FALSE(p.Exists());
  Record r;
  EXPECT_FALSE(p.Load(r));
  EXPECT_EQ(Mode(root_ + "/a"), 0700u);
  EXPECT_EQ(Mode(dir), 0700u);
  EXPECT_EQ(Mode(dir + "/config.json"), 0600u);
  EXPECT_EQ(ReadFile(dir + "/config.json"), kDefaults);
  EXPECT_TRUE(p.Exists());
}

// Runs `body` in a child process that file modes apply to (root's override
// dropped); returns the child's exit status.
int RunUnprivileged(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(DiskPersistorTest, LoadRepairsWhatDoesNotDecode) {
  struct Case {
    const char* content;
    const char* want_file;
    const char* want_name;
  };
  const Case cases[] = {
      {"{\"Name\": \"x\", ", kDefaults, "default"},  // broken JSON: replaced by the record
      {"{\"Name\": \"x\", \"Count\": \"3\"}", "{\n  \"Name\": \"x\",\n  \"Count\": 0\n}", "x"},
      {"", kDefaults, "default"},
  };
  for (const auto& c : cases) {
    const std::string path = root_ + "/config.json";
    WriteFile(path, c.content);
    chmod(path.c_str(), 0640);
    Record r;
    DiskPersistor p(path);
    p.SetPauseBeforeRereading([] {});
    std::string said;
    {
      common::testing::CapturedOutput err(STDERR_FILENO);
      EXPECT_FALSE(p.Load(r)) << c.content;
      said = err.Text();
    }
    EXPECT_EQ(r.Name, c.want_name);
    EXPECT_EQ(ReadFile(path), c.want_file);
    EXPECT_EQ(Mode(path), 0640u);  // a repaired file keeps its mode

    // What the repair replaced is kept beside the file, readable by its owner only.
    const auto damaged = Damaged();
    if (std::string(c.content).empty()) {
      EXPECT_TRUE(damaged.empty());
      EXPECT_EQ(said, "");
    } else {
      ASSERT_EQ(damaged.size(), 1u) << c.content;
      const std::string kept = root_ + "/" + damaged[0];
      EXPECT_EQ(ReadFile(kept), c.content);
      EXPECT_EQ(Mode(kept), 0600u);
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
      EXPECT_NE(said.find(kept), std::string::npos) << said;
      std::filesystem::remove(kept);
    }
  }
}

// "config.json.damaged-20240601T120000Z", maybe followed by "-2", "-3", ...
// (std::regex trips GCC 12's -Wmaybe-uninitialized in sanitizer builds).
bool IsDamagedCopyName(const std::string& name) {
  const std::string prefix = "config.json.damaged-";
  const std::string shape = "ddddddddTddddddZ";
  if (name.size() < prefix.size() + shape.size() || !name.starts_with(prefix)) return false;
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t i = 0; i < shape.size(); ++i) {
    const char c = name[prefix.size() + i];
    if (shape[i] == 'd' ? !is_digit(c) : c != shape[i]) return false;
  }
  const std::string rest = name.substr(prefix.size() + shape.size());
  if (rest.empty()) return true;
  return rest.size() > 1 && rest[0] == '-' && std::all_of(rest.begin() + 1, rest.end(), is_digit);
}

TEST_F(DiskPersistorTest, BackupNamesCarryTheUTCTimeAndNeverReplaceOneAnother) {
  const std::string path = root_ + "/config.json";
  for (int i = 0; i < 3; ++i) {
    WriteFile(path, "damaged " + std::to_string(i));
    Record r;
    common::testing::CapturedOutput quiet(STDERR_FILENO);
    EXPECT_FALSE(DiskPersistor(path).Load(r));
  }
  const auto damaged = Damaged();
  ASSERT_EQ(damaged.size(), 3u);
  std::vector<std::string> contents;
  for (const auto& name : damaged) {
    // config.json.damaged-20240601T120000Z, then -2, -3 within the same second.
    EXPECT_TRUE(IsDamagedCopyName(name)) << name;
    contents.push_back(ReadFile(root_ + "/" + name));
  }
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"damaged 0", "damaged 1", "damaged 2"}));
}

// Kept copies do not pile up: the newest five stay, whatever else lies beside them.
TEST_F(DiskPersistorTest, OnlyTheNewestFiveCopiesAreKept) {
  const std::string path = root_ + "/config.json";
  // Older copies, out of order and with same-second numbers, where "-10"
  // is newer than "-9".
  const std::vector<std::string> older = {
      "config.json.damaged-20200101T000000Z-10", "config.json.damaged-20200101T000000Z-9",
      "config.json.damaged-20200101T000000Z",    "config.json.damaged-20230101T000000Z",
      "config.json.damaged-20190101T000000Z",    "config.json.damaged-20210101T000000Z-2",
  };
  for (const auto& name : older) WriteFile(root_ + "/" + name, name);
  // Not copies of ours: never removed.
  const std::vector<std::string> others = {"config.json.damaged-notes",
                                           "config.json.damaged-19990101T000000Z.txt",
                                           "other.json.damaged-19990101T000000Z"};
  for (const auto& name : others) WriteFile(root_ + "/" + name, "mine");
  ASSERT_EQ(mkdir((root_ + "/config.json.damaged-19980101T000000Z").c_str(), 0700), 0);

  WriteFile(path, "{broken");
  Record r;
  {
    common::testing::CapturedOutput quiet(STDERR_FILENO);
    ASSERT_FALSE(DiskPersistor(path).Load(r));
  }
  auto kept = Damaged();
  const auto fresh = std::find_if(kept.begin(), kept.end(), [&](const std::string& name) {
    return std::filesystem::is_regular_file(root_ + "/" + name) &&
           ReadFile(root_ + "/" + name) == "{broken";
  });
  ASSERT_NE(fresh, kept.end());
  kept.erase(fresh);
  EXPECT_EQ(kept, (std::vector<std::string>{
                      "config.json.damaged-19980101T000000Z",  // a directory
                      "config.json.damaged-19990101T000000Z.txt",
                      "config.json.damaged-20200101T000000Z-10",
                      "config.json.damaged-20200101T000000Z-9",
                      "config.json.damaged-20210101T000000Z-2",
                      "config.json.damaged-20230101T000000Z",
                      "config.json.damaged-notes",
                  }));
  for (const auto& name : others) EXPECT_EQ(ReadFile(root_ + "/" + name), "mine");
}

// A file over 64 MiB is no configuration the host wrote: refused before it is
// read, even when it would decode, and neither copied nor replaced.
TEST_F(DiskPersistorTest, AFileLargerThan64MiBIsLeftAloneUnread) {
  const std::string path = root_ + "/config.json";
  constexpr std::size_t kSize = (64 << 20) + 1;
  WriteFile(path, "{}" + std::string(kSize - 2, ' '));
  Record r;
  common::testing::CapturedOutput err(STDERR_FILENO);
  const common::Error loaded = DiskPersistor(path).Load(r);
  EXPECT_EQ(loaded.Message(), "read " + path + ": larger than 64 MiB");
  EXPECT_EQ(err.Text(), "");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(static_cast<std::size_t>(st.st_size), kSize);
  EXPECT_TRUE(Damaged().empty());
}

// The host writes its files in place: an empty file may be one it is writing.
TEST_F(DiskPersistorTest, AnEmptyFileIsReadAgainAfterAPause) {
  const std::string path = root_ + "/config.json";
  WriteFile(path, "");
  DiskPersistor p(path);
  int pauses = 0;
  p.SetPauseBeforeRereading([&] {
    ++pauses;
    WriteFile(path, "{\"Name\":\"written meanwhile\"}");
  });
  Record r;
  EXPECT_FALSE(p.Load(r));
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(r.Name, "written meanwhile");
  EXPECT_EQ(ReadFile(path), "{\"Name\":\"written meanwhile\"}");
  EXPECT_TRUE(Damaged().empty());
}

TEST_F(DiskPersistorTest, ADamagedFileThatCannotBeKeptIsNotReplaced) {
  const std::string path = root_ + "/config.json";
  WriteFile(path, "{broken");
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  chmod(root_.c_str(), 0555);  // the file may be written, nothing created beside it
  const int status = RunUnprivileged([&] {
    Record r;
    return DiskPersistor(path).Load(r) ? 0 : 1;
  });
  chmod(root_.c_str(), 0755);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(path), "{broken");
}

TEST_F(DiskPersistorTest, LoadOfAGoodFileWritesNothing) {
  const std::string path = root_ + "/config.json";
  const std::string content = "{\"Count\":7,\"Other\":true}";
  WriteFile(path, content);
  Record r;
  EXPECT_FALSE(DiskPersistor(path).Load(r));
  EXPECT_EQ(r.Count, 7);
  EXPECT_EQ(ReadFile(path), content);
}

TEST_F(DiskPersistorTest, PermissionFailureIsReturnedAndNothingIsWritten) {
  const std::string path = root_ + "/config.json";
  WriteFile(path, "{\"Name\":\"secret\"}");
  chmod(path.c_str(), 0000);
  const int status = RunUnprivileged([&] {
    Record r;
    const auto err = DiskPersistor(path).Load(r);
    if (err.Kind() != common::ErrorKind::kPermissionDenied) return 1;
    return err.Message() == "open " + path + ": permission denied" ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(path), "{\"Name\":\"secret\"}");

  // Also when the directory cannot be created.
  chmod(root_.c_str(), 0555);
  const int dir_status = RunUnprivileged([&] {
    Record r;
    const auto err = DiskPersistor(root_ + "/sub/config.json").Load(r);
    return err.Kind() == common::ErrorKind::kPermissionDenied ? 0 : 1;
  });
  chmod(root_.c_str(), 0755);
  EXPECT_EQ(dir_status, 0);
}

TEST_F(DiskPersistorTest, AFileInADirectoryClosedToWritingIsRewrittenInPlace) {
  const std::string path = root_ + "/config.json";
  WriteFile(path, "old");
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  chmod(root_.c_str(), 0555);
  const int status = RunUnprivileged([&] {
    Record r;
    return DiskPersistor(path).Save(r) ? 1 : 0;
  });
  chmod(root_.c_str(), 0755);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(path), kDefaults);
  EXPECT_EQ(DirectoryEntries(root_), std::vector<std::string>{"config.json"});
}

TEST_F(DiskPersistorTest, ADirectoryInPlaceOfTheFileFails) {
  const std::string path = root_ + "/config.json";
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  DiskPersistor p(path);
  EXPECT_TRUE(p.Exists());
  Record r;
  const auto err = p.Load(r);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find(path), std::string::npos);
  EXPECT_EQ(DirectoryEntries(root_), std::vector<std::string>{"config.json"});
}

// Runs `body` in a child that is killed after a few seconds: a file that
// blocks (a FIFO) must not hang the test run. Returns the exit status, -1
// when killed.
int RunWithDeadline(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(5);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Anything but a regular file at the path (or at the end of its link) is a
// configuration error: never read with waiting, never written, never replaced.
TEST_F(DiskPersistorTest, OnlyRegularFilesAreReadAndReplaced) {
  struct Case {
    const char* name;
    std::function<int(const std::string&)> make;
    bool needs_root = false;
  };
  const Case cases[] = {
      {"fifo", [](const std::string& p) { return mkfifo(p.c_str(), 0600); }},
      {"directory", [](const std::string& p) { return mkdir(p.c_str(), 0700); }},
      // Made like /dev/null, so that a write through it would go nowhere.
      {"device",
       [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)); }, true},
  };
  for (const bool through_link : {false, true}) {
    for (const auto& c : cases) {
      if (c.needs_root && geteuid() != 0) continue;
      SCOPED_TRACE(std::string(c.name) + (through_link ? " through a link" : ""));
      const std::string path = root_ + "/config.json";
      const std::string special = through_link ? root_ + "/special" : path;
      ASSERT_EQ(c.make(special), 0);
      if (through_link) {
        ASSERT_EQ(symlink("special", path.c_str()), 0);
      }
      struct stat before;
      ASSERT_EQ(lstat(special.c_str(), &before), 0);

      const int status = RunWithDeadline([&] {
        Record r;
        const auto load = DiskPersistor(path).Load(r);
        const auto save = DiskPersistor(path).Save(r);
        if (!load || !save) return 1;
        const std::string want = path + ": not a regular file";
        return load.Message() == "read " + want && save.Message() == "write " + want ? 0 : 2;
      });
      EXPECT_EQ(status, 0);
      struct stat after;
      ASSERT_EQ(lstat(special.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_TRUE(Damaged().empty());
      std::filesystem::remove_all(path);
      std::filesystem::remove_all(special);
      EXPECT_TRUE(DirectoryEntries(root_).empty());
    }
  }
}

// Root saving a user's file must not take it away from the user.
TEST_F(DiskPersistorTest, SaveKeepsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "handing a file to another user needs root";
  const std::string path = root_ + "/config.json";
  WriteFile(path, "{}");
  ASSERT_EQ(chown(path.c_str(), 65534, 65533), 0);
  chmod(path.c_str(), 0640);
  Record r;
  ASSERT_FALSE(DiskPersistor(path).Save(r));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65533u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(path), kDefaults);
}

TEST_F(DiskPersistorTest, SaveNeverCreatesDirectories) {
  Record r;
  const auto err = DiskPersistor(root_ + "/none/config.json").Save(r);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Kind(), common::ErrorKind::kNotExist);
  EXPECT_TRUE(DirectoryEntries(root_).empty());
}

TEST_F(DiskPersistorTest, SaveKeepsTheModeOfAnExistingFile) {
  const std::string path = root_ + "/config.json";
  Record r;
  ASSERT_FALSE(DiskPersistor(path).Save(r));
  EXPECT_EQ(Mode(path), 0600u);
  chmod(path.c_str(), 0644);
  r.Name = "<changed>";
  ASSERT_FALSE(DiskPersistor(path).Save(r));
  EXPECT_EQ(Mode(path), 0644u);
  EXPECT_EQ(ReadFile(path), "{\n  \"Name\": \"\\u003cchanged\\u003e\",\n  \"Count\": 0\n}");
  EXPECT_EQ(DirectoryEntries(root_), std::vector<std::string>{"config.json"});
}

TEST_F(DiskPersistorTest, SaveThroughALinkReplacesTheFileItNames) {
  const std::string real = root_ + "/real.json";
  WriteFile(real, "{}");
  ASSERT_EQ(symlink("real.json", (root_ + "/config.json").c_str()), 0);
  Record r;
  ASSERT_FALSE(DiskPersistor(root_ + "/config.json").Save(r));
  struct stat st;
  ASSERT_EQ(lstat((root_ + "/config.json").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(real), kDefaults);
}

TEST_F(DiskPersistorTest, AFailedMarshalLeavesTheFileUntouched) {
  const std::string path = root_ + "/config.json";
  WriteFile(path, "old");
  Record r;
  r.fail_marshal = true;
  EXPECT_EQ(DiskPersistor(path).Save(r).Message(), "marshal failed");
  EXPECT_EQ(ReadFile(path), "old");
}

// The pipes through which a child's save tells it is held and is let go on.
int g_held_fd = -1;
int g_go_on_fd = -1;

void HoldTheSave() {
  char c = 'h';
  if (write(g_held_fd, &c, 1) != 1) _exit(97);
  while (read(g_go_on_fd, &c, 1) < 0 && errno == EINTR) {
  }
}

// Whether `pid` has `sig` pending for the whole process (blocked, not yet
// delivered).
bool SignalPending(pid_t pid, int sig) {
  const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
  const auto at = status.find("\nShdPnd:\t");
  if (at == std::string::npos) return false;
  const unsigned long long pending = std::stoull(status.substr(at + 9, 16), nullptr, 16);
  return (pending >> (sig - 1)) & 1;
}

// A signal that ends the process while a save is under way takes effect once
// the save is over: the new content is in place and no temporary file is left.
TEST_F(DiskPersistorTest, ASignalDuringASaveWaitsForItsEnd) {
  const std::string path = root_ + "/config.json";
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    WriteFile(path, "old");
    int held[2];
    int go_on[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(go_on), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      signal(sig, SIG_DFL);
      g_held_fd = held[1];
      g_go_on_fd = go_on[0];
      close(go_on[1]);
      common::SetBeforeRenameForTesting(HoldTheSave);
      Record r;
      _exit(DiskPersistor(path).Save(r) ? 1 : 0);
    }
    close(held[1]);
    close(go_on[0]);
    char c;
    ASSERT_EQ(read(held[0], &c, 1), 1);
    ASSERT_EQ(kill(pid, sig), 0);
    // Either the signal waits, or it ended the child in the middle of the save.
    int status = 0;
    pid_t ended = 0;
    for (int tries = 0; tries < 1000 && ended == 0 && !SignalPending(pid, sig); ++tries) {
      usleep(10000);
      ended = waitpid(pid, &status, WNOHANG);
    }
    close(go_on[1]);
    close(held[0]);
    if (ended == 0) {
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(DirectoryEntries(root_), std::vector<std::string>{"config.json"});
    EXPECT_EQ(ReadFile(path), kDefaults);
  }
}

TEST_F(DiskPersistorTest, ASaveCutShortLeavesThePreviousFile) {
  const std::string path = root_ + "/config.json";
  WriteFile(path, "old");
  Record r;
  r.Name = std::string(4096, 'x');
  // Writes past 1 KiB fail (EFBIG) as a full disk would.
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = {1024, saved.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  const auto err = DiskPersistor(path).Save(r);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);

  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message().rfind("write " + path + ": ", 0), 0u) << err.Message();
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_EQ(DirectoryEntries(root_), std::vector<std::string>{"config.json"});
}

}  // namespace
}  // namespace config
