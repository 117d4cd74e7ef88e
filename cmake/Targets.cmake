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

# corvane_library(<name> SOURCES ... [DEPS ...])
# A static library of one subsystem; headers are included as "common/error.hpp" etc.
function(corvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  corvane_warnings(${name})
endfunction()

# corvane_gtest(<name> SOURCES ... [DEPS ...] [DEFINITIONS ...])
# One GoogleTest binary registered with CTest, one CTest entry per test case.
# Nothing is defined when tests are off, so callers pass everything here.
function(corvane_gtest name)
  if(NOT CORVANE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;DEFINITIONS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  corvane_warnings(${name})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
