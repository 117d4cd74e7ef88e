// Random bytes from the kernel.
#pragma once
#include <cstddef>
#include <string>

#include "common/error.hpp"

namespace common {

/// Fills the `size` bytes at `buffer` from the kernel's random source
/// (getrandom(2)), going on after interrupted or short reads. No file is
/// opened: a bare root has no /dev/urandom. False, errno set, when the
/// kernel refuses.
bool FillRandom(void* buffer, std::size_t size);

/// `count` bytes from FillRandom, or an error that says why there are none.
Result<std::string> RandomBytes(std::size_t count);

}  // namespace common
