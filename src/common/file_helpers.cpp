/*
 * Gathers file access that is wary of other users' symbolic links, and path functions that work on
 * text alone. ReadRegularFile and MakeDirs both call CheckLinks before they touch the path.
 * MakeDirs finds the parent through Dir, and Dir and Join leave the tidying to Clean. The path
 * functions never ask the file system, so ".." is resolved without regard to links.
 */
#include "common/file_helpers.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/system_error.hpp"

namespace common {

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Walks the path one component at a time and examines each prefix: "/a/b" is checked as "/a" and
// "/a/b", the relative "a/b" as "./a" and "./a/b". `op` serves the error message alone.
Error CheckLinks(const char* op, const std::string& path) {
  const uid_t me = ::geteuid();
  std::string walked = path.starts_with('/') ? "" : ".";
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    const std::string part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty()) continue;
    walked += '/';
    walked += part;
    struct stat link;
    // A component that cannot be examined ends the walk without an error; MakeDirs relies on this
    // for paths that do not exist yet.
    if (::lstat(walked.c_str(), &link) != 0) return {};
    // The effective user's own links are accepted wherever they point.
    if (!S_ISLNK(link.st_mode) || link.st_uid == me) continue;
    // A link that names nothing is refused too: what it would make there is
    // not the link owner's.
    struct stat named;
    // Another user's link passes when its target belongs to that same user, as with a system link
    // from root to a root-owned directory.
    if (::stat(walked.c_str(), &named) == 0 && named.st_uid == link.st_uid) continue;
    std::string message = std::string(op) + " " + path + ": ";
    if (walked != path) message += walked + " is ";
    message += "a symbolic link of another user to a file that is not theirs; not followed";
    return Error(std::move(message), ErrorKind::kRefusedLink);
  }
  return {};
}

common::Result<std::string> ReadRegularFile(const std::string& path, std::size_t cap) {
  if (auto err = CheckLinks("read", path)) return {{}, err};
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {{}, SystemError("open", path, errno)};
  struct stat st;
  // The check uses the open descriptor, so it judges the very file that will be read, even if the
  // path has come to name another.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {{}, NotRegularFileError("read", path)};
  }
  if (static_cast<std::uint64_t>(st.st_size) > cap) {
    ::close(fd);
    return {{}, TooLargeError("read", path, cap)};
  }
  std::string bytes;
  char buf[8192];
  for (;;) {
    // A file still growing is read up to one byte past the cap, no further.
    const std::size_t want = std::min(sizeof buf, cap + 1 - bytes.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may change errno.
      const int saved = errno;
      ::close(fd);
      return {{}, SystemError("read", path, saved)};
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    if (bytes.size() > cap) {
      ::close(fd);
      return {{}, TooLargeError("read", path, cap)};
    }
  }
  ::close(fd);
  return {std::move(bytes), {}};
}

// Creates missing parents first by recursion, giving each new directory the same mode. For "a/b/c"
// it goes down to "a", whose parent "." ends the recursion. An existing directory counts as
// success.
Error MakeDirs(const std::string& dir, unsigned mode) {
  if (auto err = CheckLinks("mkdir", dir)) return err;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? Error() : SystemError("mkdir", dir, ENOTDIR);
  }
  const std::string parent = common::Dir(dir);
  if (parent != dir && parent != "." && parent != "/") {
    if (auto err = MakeDirs(parent, mode)) return err;
  }
  if (::mkdir(dir.c_str(), static_cast<mode_t>(mode)) != 0) {
    // The lstat below may overwrite errno, and the error should report why mkdir failed.
    const int saved = errno;
    // Another process may have made it meanwhile.
    if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return SystemError("mkdir", dir, saved);
  }
  return {};
}

std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    const std::string_view part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." removes the name before it, but not an earlier "..": "a/../../b" becomes "../b". At
      // the root it is dropped, so "/../b" becomes "/b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);  // a relative path may climb above its start
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string Dir(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash is kept so that "/a" gives "/" rather than ".". A trailing slash counts as a
  // separator too: "a/b/" gives "a/b".
  return Clean(path.substr(0, slash + 1));
}

std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // The loop above stops at one character, so a path made of slashes alone arrives here as "/".
  if (path == "/") return "/";
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string Join(std::initializer_list<std::string_view> parts) {
  std::string joined;
  bool any = false;
  for (const auto part : parts) {
    if (part.empty()) continue;
    if (any) joined += '/';
    joined += part;
    any = true;
  }
  // Without any non-empty part the result is empty, not the "." that Clean would give. Doubled
  // slashes vanish in Clean: "a" and "/b" give "a/b".
  return any ? Clean(joined) : std::string();
}

}  // namespace common
