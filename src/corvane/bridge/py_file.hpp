// The record of one carried file and the tables a run of the bridge takes.
#pragma once
#include <cstdint>
#include <span>

namespace corvane {

/// One file the program carries for the interpreter: a script module, the
/// main script or a file written into the plug-in directory.
struct PyFile {
  /// The file's text, NUL-terminated.
  const char* Content;
  /// Number of bytes of `Content`; what is written for rows written to disk.
  int32_t Length;
  /// The name the text is compiled or written under.
  const char* FileName;
  /// The module name; empty for rows that are not modules.
  const char* ModuleName;
  /// The text compiled at build time: the interpreter's magic number, then
  /// the marshalled code object. Used only when the magic number is the
  /// running interpreter's; null for rows without it.
  const char* Code = nullptr;
  /// Number of bytes of `Code`.
  int32_t CodeLength = 0;
};

/// The three tables one run of the bridge works from.
struct PyFileTables {
  /// Script modules in load order: a module may import only earlier rows.
  std::span<const PyFile> InMemory;
  /// Files written into the plug-in directory before any module loads.
  std::span<const PyFile> WriteBack;
  /// The main script; only the first row's content is used.
  std::span<const PyFile> EntryPoint;
};

}  // namespace corvane
