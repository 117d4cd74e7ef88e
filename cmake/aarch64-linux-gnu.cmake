# Cross build for arm64 Linux with Debian's cross compilers and the arm64
# development packages installed beside the amd64 ones (tools/deps.sh --arm64).
# Programs built for the target (tests, the tools that write tables at build
# time) run through the static user-mode emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64-static)
# Libraries and headers of the target only; programs (python3, dpkg) of the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
# Debian's name of the architecture, for the versions of the packages built from.
set(CORVANE_DEB_ARCH arm64)
