// Build tool: writes the source of the Unicode property tables
// (common/unicode_tables.hpp) from ICU, so the program does not load ICU.
#include <unicode/uchar.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace {

constexpr UChar32 kLastCodePoint = 0x10FFFF;

void WriteRanges(std::ofstream& out, const char* name, const std::function<bool(UChar32)>& has) {
  out << "constexpr Range " << name << "[] = {\n";
  for (UChar32 c = 0; c <= kLastCodePoint; ++c) {
    if (!has(c)) continue;
    const UChar32 first = c;
    while (c + 1 <= kLastCodePoint && has(c + 1)) ++c;
    out << "    {0x" << std::hex << first << ", 0x" << c << std::dec << "},\n";
  }
  out << "};\n\n";
}

void WriteMapping(std::ofstream& out, const char* name,
                  const std::function<UChar32(UChar32)>& map) {
  out << "constexpr Pair " << name << "[] = {\n";
  for (UChar32 c = 0; c <= kLastCodePoint; ++c) {
    const UChar32 to = map(c);
    if (to != c) out << "    {0x" << std::hex << c << ", 0x" << to << std::dec << "},\n";
  }
  out << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
    return 1;
  }
  const std::string out_path = argv[1];
  std::ofstream out(out_path + ".tmp");
  out << "// Generated from ICU " U_ICU_VERSION
         " at build time; do not edit.\n"
         "#include \"common/unicode_tables.hpp\"\n\n"
         "#include \"common/unicode_lookup.hpp\"\n\n"
         "namespace common {\n"
         "namespace {\n\n";
  WriteRanges(out, "kGraphic", [](UChar32 c) {
    return (U_GET_GC_MASK(c) &
            (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK)) != 0;
  });
  WriteRanges(out, "kMarkOrFormat", [](UChar32 c) {
    const auto type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR;
  });
  WriteRanges(out, "kAmbiguous", [](UChar32 c) {
    return u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH) == U_EA_AMBIGUOUS;
  });
  WriteMapping(out, "kFold", [](UChar32 c) { return u_foldCase(c, U_FOLD_CASE_DEFAULT); });
  WriteMapping(out, "kLower", [](UChar32 c) { return u_tolower(c); });
  out << "}  // namespace\n\n"
         "bool IsGraphicRune(char32_t c) { return InRanges(kGraphic, c); }\n"
         "bool IsMarkOrFormatRune(char32_t c) { return InRanges(kMarkOrFormat, c); }\n"
         "bool IsEastAsianAmbiguous(char32_t c) { return InRanges(kAmbiguous, c); }\n"
         "char32_t SimpleFoldCase(char32_t c) { return Mapped(kFold, c); }\n"
         "char32_t SimpleLowerCase(char32_t c) { return Mapped(kLower, c); }\n\n"
         "}  // namespace common\n";
  out.close();
  if (!out || std::rename((out_path + ".tmp").c_str(), out_path.c_str()) != 0) {
    std::fprintf(stderr, "cannot write %s\n", out_path.c_str());
    return 1;
  }
  return 0;
}
