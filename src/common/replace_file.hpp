// Replacing a file whole, so that it holds the old or the new content and never
// a part.
#pragma once
#include <string>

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

}  // namespace common
