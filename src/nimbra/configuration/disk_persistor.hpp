#pragma once
#include <string>

#include "nimbra/configuration/persistor.hpp"

namespace configuration {

/// A Persistor on one JSON file. It keeps no open file and no content.
class DiskPersistor : public Persistor {
 public:
  /// A persistor for the file at `filePath`.
  explicit DiskPersistor(std::string filePath) : filePath_(std::move(filePath)) {}

  /// Whether anything exists at the path (a directory counts).
  bool Exists() override;
  /// Creates the containing directory (0700) and decodes the file into
  /// `data`. A permission failure is returned as it is; any other failure
  /// (missing file, bytes that do not decode) is repaired by saving `data` as
  /// it now stands, and the result of that save is returned.
  common::Error Load(DataInterface& data) override;
  /// Replaces the file with `data`'s bytes. The bytes go to a temporary file
  /// beside the target that is then renamed over it, so the file holds the
  /// old or the new content, never a part. An existing file keeps its mode, a
  /// new one gets 0600. No directory is created.
  common::Error Save(DataInterface& data) override;

  /// The file's path.
  const std::string& FilePath() const { return filePath_; }

 private:
  std::string filePath_;
};

}  // namespace configuration
