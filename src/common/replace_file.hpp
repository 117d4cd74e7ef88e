// Replacing a file whole, so that it holds the old or the new content and never
// a part.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.hpp"

namespace common {

/// Replaces the file at `path` (the file a link names, where CheckLinks
/// allows following it) with `bytes`. The
/// bytes go to a temporary file with a random name, created exclusively
/// beside the target and renamed over it, so the file holds the old or the
/// new content, never a part. An existing file keeps its mode, owner and
/// group; a new one gets `new_mode`. Anything there but a regular file is
/// refused and left alone. When no file may be created in the directory, an
/// existing writable file is rewritten in place instead. Signals that would
/// end the process wait until the save is over, so none leaves the temporary
/// file behind or a file rewritten in place cut short.
common::Error ReplaceFile(const std::string& path, const std::string& bytes,
                          unsigned new_mode = 0600);

/// Makes ReplaceFile call `hold` once its temporary file is written, just
/// before the rename, so that a test can send a signal while a save is held.
/// Null (the default) calls nothing.
void SetBeforeRenameForTesting(void (*hold)());

/// A temporary file of ReplaceFile still there: its process was killed
/// between the file's creation and its rename.
struct LeftoverFile {
  /// Where it is.
  std::string Path;
  /// Its bytes, as far as they were written.
  std::string Content;
  /// Seconds since it was last written.
  int64_t AgeSeconds = 0;
};

/// The temporary files ReplaceFile made beside `path` that are still there:
/// only regular files of this process's user (a link is not followed), each
/// read whole; one larger than `limit` bytes is left out.
std::vector<LeftoverFile> LeftoverTemporaryFiles(const std::string& path, size_t limit);

/// Removes the leftover at `path` if it is still a regular file of this
/// process's user. Best effort.
void RemoveLeftoverTemporaryFile(const std::string& path);

}  // namespace common
