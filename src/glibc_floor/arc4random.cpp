// arc4random of the program's own. The static libstdc++, built on glibc 2.36,
// refers to it from std::random_device, which every static link of
// std::runtime_error brings along (through the copy-on-write string); glibc
// has it only since 2.36. Defined here, the program needs no GLIBC_2.36. It
// draws from the kernel as glibc's does, and like glibc's it cannot fail:
// without random bytes the process ends. Hidden, as _dl_find_object is.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>

#include "common/random_bytes.hpp"

#if __GLIBC_PREREQ(2, 36)

extern "C" __attribute__((visibility("hidden"))) std::uint32_t arc4random() noexcept {
  std::uint32_t value;
  if (!common::FillRandom(&value, sizeof value)) {
    std::fputs("corvane-cli: the kernel gives no random bytes\n", stderr);
    abort();
  }
  return value;
}

#endif
