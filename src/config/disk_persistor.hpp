// The persistor of a configuration file on disk, with its locking and the
// repair of a damaged file.
#pragma once
#include <functional>
#include <string>

#include "config/persistor.hpp"

namespace config {

/// A Persistor on one JSON file. It keeps no open file and no content.
class DiskPersistor : public Persistor {
 public:
  /// A persistor for the file at `file_path`.
  explicit DiskPersistor(std::string file_path);

  /// Whether anything exists at the path (a directory counts).
  bool Exists() override;
  /// Creates the containing directory (0700) and decodes the file into
  /// `data`; an empty file is read a second time after a short pause. A
  /// missing file or bytes that do not decode are repaired by saving `data`
  /// as it now stands, and the result of that save is returned; before a
  /// file that is not empty is replaced, its bytes are kept beside it as
  /// "<name>.damaged-<UTC time>" (0600) and one line on standard error says
  /// so, and only the newest five such copies stay; when no copy can be
  /// made the error is returned and nothing is replaced. A file that
  /// cannot be read (no access, not a regular file, larger than 64 MiB, a
  /// link common::CheckLinks refuses) gives the error and is left alone.
  common::Error Load(DataInterface& data) override;
  /// Replaces the file with `data`'s bytes (common::ReplaceFile): the
  /// old or the new content, never a part; mode, owner and group kept; only
  /// a regular file is replaced. No directory is created.
  common::Error Save(DataInterface& data) override;
  /// Locks "<name>.lock" beside the file (created 0600, never removed),
  /// creating the directory as Load does (common::FileLock::Acquire).
  common::Result<common::FileLock> Lock(std::chrono::milliseconds wait) override;
  /// The temporary files of saves of the file still there (own regular
  /// files only, up to the size of a file that is still read).
  std::vector<common::LeftoverFile> Leftovers() override;
  /// Removes the leftover if it is still an own regular file.
  void RemoveLeftover(const common::LeftoverFile& leftover) override;

  /// The file's path.
  const std::string& FilePath() const { return file_path_; }

  /// Replaces the short sleep between the two reads of an empty file.
  void SetPauseBeforeRereading(std::function<void()> pause) { pause_ = std::move(pause); }

 private:
  std::string file_path_;
  std::function<void()> pause_;
};

}  // namespace config
