# One static library per subsystem folder. Sources are the folder's *.cpp files
# except *_test.cpp, which become one GoogleTest executable per module.
#
#   vp_module(NAME base DEPS ...)            library vp_base, tests vp_base_tests
#
# Headers live beside the sources and are included as "<folder>/<file>.hpp"
# (the src/ folder is on the include path of every module).

add_library(vp_warnings INTERFACE)
target_compile_options(vp_warnings INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
# g++ 12 reports std::string copies inlined at -O2 as out-of-bounds memcpy
# (a known false positive of that release); the check is noise there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(vp_warnings INTERFACE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
endif()

# The JSON header dominates compile time; every module shares one precompiled copy.
# The header list is private so that a single-file target linking a module (main,
# a benchmark) does not compile a copy of its own; modules reuse it explicitly.
# Every file still includes what it uses: VP_USE_PCH=OFF builds the tree without it.
option(VP_USE_PCH "Share one precompiled header between the modules" ON)
# fmt is compiled in from its headers, its implementation once in this library
# (fmt_impl.cpp): the distribution ships it only as a shared object, which
# every command-line run would otherwise map.
add_library(vp_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp ${CMAKE_CURRENT_LIST_DIR}/fmt_impl.cpp)
get_target_property(VP_FMT_INCLUDE fmt::fmt INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(vp_pch SYSTEM PUBLIC ${VP_FMT_INCLUDE})
target_link_libraries(vp_pch PUBLIC nlohmann_json::nlohmann_json Threads::Threads vp_warnings)
# The GTK units get -pthread from pkg-config; a header precompiled without it
# (and so without _REENTRANT) would be refused there. Give every unit the flag.
target_compile_options(vp_pch PUBLIC -pthread)
set(vp_pch_headers
    <nlohmann/json.hpp> <fmt/format.h> <string> <string_view> <vector> <expected>
    <optional> <memory> <mutex> <functional> <filesystem> <map> <unordered_map>)
if(VP_USE_PCH)
  target_precompile_headers(vp_pch PRIVATE ${vp_pch_headers})
endif()

# CTest runs each test in a process of its own, or, with VP_TEST_WHOLE_PROGRAMS,
# each module's test program once with all its tests. Under a sanitizer, the
# start and exit of a process cost most of a second of processor time, in all
# four times what the tests themselves took: the sanitizer trees run whole
# programs.
option(VP_TEST_WHOLE_PROGRAMS "Register each test program as one CTest test" OFF)
# Flags of the test files alone, after the tree's own (the sanitizer tree keeps
# UndefinedBehaviorSanitizer to the code under test).
set(VP_TEST_CXX_FLAGS "" CACHE STRING "Extra compile flags of the test programs' own files")
separate_arguments(vp_test_cxx_flags UNIX_COMMAND "${VP_TEST_CXX_FLAGS}")

# The test programs' files all include the test framework, whose header costs
# each of them about two seconds more than loading it precompiled; they share
# a header of their own, made with their own flags.
if(VP_BUILD_TESTS AND VP_USE_PCH)
  add_library(vp_test_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
  target_link_libraries(vp_test_pch PRIVATE vp_pch GTest::gtest vp_warnings)
  target_compile_options(vp_test_pch PRIVATE $<$<CONFIG:Release>:-O1> ${vp_test_cxx_flags})
  target_precompile_headers(vp_test_pch PRIVATE ${vp_pch_headers} <gtest/gtest.h>)
endif()

function(vp_module)
  cmake_parse_arguments(M "" "NAME;FOLDER" "DEPS;TEST_DEPS" ${ARGN})
  if(NOT M_FOLDER)
    set(M_FOLDER ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB all_sources CONFIGURE_DEPENDS ${M_FOLDER}/*.cpp)
  set(lib_sources)
  set(test_sources)
  foreach(f IN LISTS all_sources)
    if(f MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${f})
    else()
      list(APPEND lib_sources ${f})
    endif()
  endforeach()
  set(target vp_${M_NAME})
  if(NOT lib_sources)
    # A module still being written: keep the tree configurable.
    set(lib_sources ${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp)
  endif()
  add_library(${target} STATIC ${lib_sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC vp_pch ${M_DEPS} PRIVATE vp_warnings)
  if(VP_USE_PCH)
    target_precompile_headers(${target} REUSE_FROM vp_pch)
  endif()
  if(VP_BUILD_TESTS AND test_sources)
    add_executable(${target}_tests ${test_sources})
    target_link_libraries(${target}_tests PRIVATE ${target} ${M_TEST_DEPS}
      GTest::gtest GTest::gmock GTest::gtest_main vp_warnings)
    if(VP_USE_PCH)
      target_precompile_headers(${target}_tests REUSE_FROM vp_test_pch)
    endif()
    # The code under test is the module's library, optimised as it ships; the
    # test files themselves need no -O3, which made their compile a third longer.
    target_compile_options(${target}_tests PRIVATE $<$<CONFIG:Release>:-O1> ${vp_test_cxx_flags})
    if(VP_TEST_WHOLE_PROGRAMS)
      add_test(NAME ${target}_tests COMMAND ${target}_tests --gtest_brief=1)
      set_tests_properties(${target}_tests PROPERTIES TIMEOUT 900
        ENVIRONMENT "VP_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    else()
      gtest_discover_tests(${target}_tests DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "VP_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    endif()
  endif()
endfunction()

# Adds every subfolder of the calling folder that holds a CMakeLists.txt, in name
# order. Targets are resolved when the build is generated, so the order does not
# matter; the layering rule is kept by the DEPS each module names.
function(vp_add_module_folders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
