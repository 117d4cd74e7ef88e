// Writing all of a buffer to a descriptor, across short and interrupted writes.
#pragma once
#include <string_view>

namespace common {

/// Writes all of `bytes` to `fd`, going on after interrupted or short
/// writes; false (errno set) when the system refuses the rest.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace common
