# cmake -DIN=<rules.json> -DCPP=<out.hpp> -P hiding_rules.cmake
#
# Writes the hiding rules as a C++ header; the scripts hide through the
# program's own hiding (the interpreter's built-in module _hiding).
file(READ ${IN} rules)

# "a", "b", ... of the JSON array `key`, each a C++ and Python string literal.
function(quoted_list out key)
  string(JSON count LENGTH "${rules}" ${key})
  math(EXPR last "${count} - 1")
  set(items "")
  foreach(i RANGE ${last})
    string(JSON item GET "${rules}" ${key} ${i})
    if(NOT item MATCHES "^[ -~]+$" OR item MATCHES "[\"\\\\]")
      message(FATAL_ERROR "${IN}: ${key}[${i}] must be printable ASCII without quote or backslash")
    endif()
    list(APPEND items "\"${item}\"")
  endforeach()
  list(JOIN items ", " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

quoted_list(names credential_names)
quoted_list(headers credential_headers)
quoted_list(forms forms)
string(JSON hidden GET "${rules}" hidden)
string(JSON min_chars GET "${rules}" free_text_min_characters)

file(WRITE ${CPP}.tmp "// Generated from hiding_rules.json; do not edit.
#pragma once
#include <cstddef>
#include <string_view>

namespace common::rest::hiding {

/// What is shown in place of a credential.
inline constexpr char kHidden[] = \"${hidden}\";
/// JSON members, form and query fields whose value is a credential (lower case).
inline constexpr std::string_view kCredentialNames[] = {${names}};
/// Header fields whose value is a credential (lower case).
inline constexpr std::string_view kCredentialHeaders[] = {${headers}};
/// The forms in which a secret is recognised.
inline constexpr std::string_view kForms[] = {${forms}};
/// Shorter secrets are hidden only where they stand, never searched for.
inline constexpr std::size_t kFreeTextMinCharacters = ${min_chars};

}  // namespace common::rest::hiding
")
# An unchanged output keeps its time, so nothing that uses it is rebuilt.
file(COPY_FILE ${CPP}.tmp ${CPP} ONLY_IF_DIFFERENT)
file(REMOVE ${CPP}.tmp)
