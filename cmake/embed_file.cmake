# Writes one file's bytes as a C++ array (run by corvane_embed at build time).
# The array carries a trailing NUL so the content can also serve as a C string;
# `size` excludes it.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the array into lines of 32 bytes to keep the generated file readable.
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp"
"// Generated from ${NAME}; do not edit.
#include \"${HEADER}\"

namespace ${NS} {
namespace {
const unsigned char kData[] = {
${bytes}0x00};
}  // namespace

const ::common::EmbeddedFile& ${SYMBOL}() {
  static const ::common::EmbeddedFile file{\"${NAME}\", kData, ${size}};
  return file;
}
}  // namespace ${NS}
")
file(RENAME "${OUT}.tmp" "${OUT}")
