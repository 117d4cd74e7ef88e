# Helpers shared by every subsystem's CMakeLists.

# Our own code is built with warnings on; they stop the build only when asked
# (CORVANE_WERROR, on in CI and tools/test.sh): another compiler's new or false
# warning must not break a user's build.
function(corvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(CORVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# POSITION_INDEPENDENT_CODE OFF on an executable links it with -no-pie once
# the linker is known to take it (policy CMP0083).
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

# corvane_hardening(<target> [POSITION_DEPENDENT])
# Hardening on every compiler's defaults: stack canaries; libc calls checked
# where the size is known (_FORTIFY_SOURCE, which needs optimisation and is
# left to the sanitizers in their build: fortified calls would go around
# their checks); relocations read-only once the loader has bound every symbol
# at start (full RELRO); a stack that is never executable.
# POSITION_DEPENDENT: an executable that is not PIE (ELF type EXEC). The
# static interpreter the program carries holds tens of thousands of pointers
# that the loader would relocate at every start of a PIE; static libraries
# linked into it may stay PIC.
function(corvane_hardening target)
  cmake_parse_arguments(ARG "POSITION_DEPENDENT" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE -fstack-protector-strong)
  if(NOT CORVANE_SANITIZE)
    # Undefined first: a compiler that defines it already must not warn of a redefinition.
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                                             $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  endif()
  target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now -Wl,-z,noexecstack)
  if(ARG_POSITION_DEPENDENT)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  endif()
endfunction()

# corvane_library(<name> SOURCES ... [DEPS ...])
# A static library of one subsystem; headers are included as "common/error.hpp" etc.
function(corvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  corvane_warnings(${name})
  corvane_hardening(${name})
endfunction()

# corvane_gtest(<name> SOURCES ... [DEPS ...] [DEFINITIONS ...] [PYTHON_TRANSPORT])
# One GoogleTest binary registered with CTest, one CTest entry per test case.
# Nothing is defined when tests are off, so callers pass everything here.
# PYTHON_TRANSPORT: the REST client sends through the carried interpreter, as
# in the program (for tests that talk to a recording server); such a binary
# holds the static interpreter and is position-dependent like the program.
function(corvane_gtest name)
  if(NOT CORVANE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "PYTHON_TRANSPORT" "" "SOURCES;DEPS;DEFINITIONS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  corvane_warnings(${name})
  corvane_hardening(${name})
  if(ARG_PYTHON_TRANSPORT)
    target_link_libraries(${name} PRIVATE corvane_python_transport_setup corvane_bridge)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

# corvane_pytest(<name> FILE <suite.py> [TIMEOUT <s>] [ENVIRONMENT <VAR=value> ...]
#                [LABELS <label> ...])
# One pytest suite run by Debian's python3 as one CTest entry.
function(corvane_pytest name)
  if(NOT CORVANE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "FILE;TIMEOUT" "ENVIRONMENT;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name}
           COMMAND ${SYSTEM_PYTHON3} -B -m pytest -q -p no:cacheprovider ${ARG_FILE}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${ARG_ENVIRONMENT}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
