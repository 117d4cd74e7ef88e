#!/usr/bin/env bash
# Lets arm64 programs start directly on this machine through the static
# user-mode emulator, as the arm64 tests need (their fixtures start the
# program, the stand-in and pytest are the machine's own): registers
# qemu-aarch64-static with binfmt_misc, mounting it first if need be. The
# F flag opens the emulator now, so that a program in a chroot without it
# starts too. Needs root.
# Usage: tools/arm64_binfmt.sh register | unregister
set -euo pipefail
name=corvane-aarch64
dir=/proc/sys/fs/binfmt_misc
emulator=/usr/bin/qemu-aarch64-static
# The ELF header of an arm64 executable, and the bytes that are compared.
magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

if [ "$(id -u)" -ne 0 ] && [ -n "${1:-}" ]; then
  echo "$0: registering an emulator with binfmt_misc needs root" >&2
  exit 1
fi
case "${1:-}" in
  register)
    [ -x "$emulator" ] || { echo "$emulator is missing (tools/deps.sh --arm64)" >&2; exit 1; }
    [ -e "$dir/register" ] || mount -t binfmt_misc binfmt_misc "$dir"
    [ -e "$dir/$name" ] && echo -1 >"$dir/$name"
    printf ':%s:M::%s:%s:%s:F\n' "$name" "$magic" "$mask" "$emulator" >"$dir/register"
    ;;
  unregister)
    [ -e "$dir/$name" ] && echo -1 >"$dir/$name"
    ;;
  *)
    echo "usage: $0 register | unregister" >&2
    exit 2
    ;;
esac
