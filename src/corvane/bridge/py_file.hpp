// The record of one carried file and the tables a run of the bridge takes.
#pragma once
#include <cstdint>
#include <span>

namespace corvane {

/// One file the program carries for the interpreter: a script module, the
/// main script or a file written into the plug-in directory.
struct PyFile {
  /// The file's text, NUL-terminated.
  const char* content;
  /// Number of bytes of `content`; what is written for rows written to disk.
  int32_t length;
  /// The name the text is compiled or written under.
  const char* file_name;
  /// The module name; empty for rows that are not modules.
  const char* module_name;
  /// The text compiled at build time: the interpreter's magic number, then
  /// the marshalled code object. Used only when the magic number is the
  /// running interpreter's; null for rows without it.
  const char* code = nullptr;
  /// Number of bytes of `code`.
  int32_t code_length = 0;
};

/// The three tables one run of the bridge works from.
struct PyFileTables {
  /// Script modules in load order: a module may import only earlier rows.
  std::span<const PyFile> in_memory;
  /// Files written into the plug-in directory before any module loads.
  std::span<const PyFile> write_back;
  /// The main script; only the first row's content is used.
  std::span<const PyFile> entry_point;
};

}  // namespace corvane
