# One static library per folder; foo.cpp is tested by foo_test.cpp beside it,
# built into the folder's test executable.

# Where quoted includes are found, in order. The tools' root is not among
# them for the engine: it comes with ruvade_fixtures, which only tests, the
# benchmarks and the demo data generator link.
set(RUVADE_INCLUDE_ROOTS src platform tools)

# ruvade_layer(<target> <dir> [SUBAREAS] [TESTS <test target>])
# Records a target and the folder it owns for the layering check. With
# SUBAREAS, each folder directly under <dir> counts as an area of its own for
# the check's cycle rule, though one library holds them all.
function(ruvade_layer target dir)
  cmake_parse_arguments(ARG "SUBAREAS" "TESTS" "" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY RUVADE_LAYER_TARGETS ${target})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${dir})
  set_property(GLOBAL PROPERTY RUVADE_LAYER_FOLDER_${target} ${folder})
  set_property(GLOBAL PROPERTY RUVADE_LAYER_SUBAREAS_${target} ${ARG_SUBAREAS})
  set_property(GLOBAL PROPERTY RUVADE_LAYER_TESTS_${target} "${ARG_TESTS}")
endfunction()

# ruvade_gtest_shards(<test target> [SHARDS <count>] [SOURCES <files>...]
#                     [TIMEOUT <seconds>] [ENVIRONMENT <VAR=value>...]
#                     [ISOLATED <Suite.case>...])
# Registers a GoogleTest executable with CTest as <count> entries,
# <target>_shard_<i>_of_<count>, each running one share of its cases through
# GoogleTest's sharding: a process per share rather than per case, while
# CTest's -j still spreads the shares over the cores. A failing case is named
# in its share's output. Without SHARDS the count follows the number of test
# sources (one share per 16, at most 16), a stand-in for the run time.
# ISOLATED cases leave the shares and run each in a process of its own,
# <target>_isolated_<Suite.case>: cases that pass alone but not after some
# other case of their share, which leaves process-wide state behind.
function(ruvade_gtest_shards target)
  cmake_parse_arguments(ARG "" "SHARDS;TIMEOUT" "SOURCES;ENVIRONMENT;ISOLATED" ${ARGN})
  set(shards "${ARG_SHARDS}")
  if(NOT shards)
    list(LENGTH ARG_SOURCES files)
    math(EXPR shards "(${files} + 15) / 16")
    if(shards LESS 1)
      set(shards 1)
    elseif(shards GREATER 16)
      set(shards 16)
    endif()
  endif()
  set(timeout "${ARG_TIMEOUT}")
  if(NOT timeout)
    # A share runs many cases (the longest take well under a minute in the
    # normal build); the sanitizer build runs them several times slower. A
    # case that hangs costs its share no more than this.
    if(RUVADE_SANITIZE)
      set(timeout 900)
    else()
      set(timeout 300)
    endif()
  endif()
  set(filter "")
  if(ARG_ISOLATED)
    string(REPLACE ";" ":" filter "-${ARG_ISOLATED}")
    set(filter "GTEST_FILTER=${filter}")
  endif()
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    set(name ${target}_shard_${i}_of_${shards})
    add_test(NAME ${name} COMMAND ${target})
    set(environment RUVADE_TEST=1 GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${i} ${filter} ${ARG_ENVIRONMENT})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${environment}")
  endforeach()
  foreach(case ${ARG_ISOLATED})
    set(name ${target}_isolated_${case})
    add_test(NAME ${name} COMMAND ${target} --gtest_filter=${case})
    set(environment RUVADE_TEST=1 ${ARG_ENVIRONMENT})
    # A name that no longer matches a case runs nothing: that fails.
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${environment}"
      FAIL_REGULAR_EXPRESSION "\\[==========\\] 0 tests from")
  endforeach()
endfunction()

# ruvade_library(<target> <dir> [EXCLUDE <subdir>...] [DEPS <targets>...]
#                [TEST_DEPS <targets>...] [SUBAREAS] [NO_FIXTURES]
#                [SHARDS <count>] [ISOLATED <Suite.case>...])
# SHARDS and ISOLATED: how CTest runs the tests (see ruvade_gtest_shards).
# DEPS are the areas the library's code includes, each named directly (the
# layering check holds every include to them); TEST_DEPS what its tests use
# besides.
function(ruvade_library target dir)
  cmake_parse_arguments(ARG "NO_FIXTURES;SUBAREAS" "SHARDS" "EXCLUDE;DEPS;TEST_DEPS;ISOLATED" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(sources "")
  set(tests "")
  foreach(f ${all})
    set(skip FALSE)
    foreach(ex ${ARG_EXCLUDE})
      if(f MATCHES "^${dir}/${ex}/")
        set(skip TRUE)
      endif()
    endforeach()
    if(skip)
      continue()
    endif()
    if(f MATCHES "_test\\.cpp$")
      list(APPEND tests ${f})
    else()
      list(APPEND sources ${f})
    endif()
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC ruvade_options ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ruvade_options ${ARG_DEPS})
  endif()
  set(test_target "")
  if(tests)
    set(test_target ${target}_tests)
    set(test_sources ${tests})
    ruvade_test_groups(${test_target} test_sources)
    add_executable(${test_target} ${test_sources})
    # The stand-ins are tested on their own, without the engine's writers.
    if(ARG_NO_FIXTURES)
      target_link_libraries(${test_target} PRIVATE ${target} ${ARG_TEST_DEPS} ruvade_test_main GTest::gtest)
    else()
      target_link_libraries(${test_target} PRIVATE ${target} ${ARG_TEST_DEPS} ruvade_fixtures ruvade_test_main GTest::gtest)
    endif()
    ruvade_test_compile(${test_target})
    ruvade_gtest_shards(${test_target} SHARDS "${ARG_SHARDS}" SOURCES ${tests} ISOLATED ${ARG_ISOLATED})
  endif()
  set(subareas "")
  if(ARG_SUBAREAS)
    set(subareas SUBAREAS)
  endif()
  ruvade_layer(${target} ${dir} ${subareas} TESTS "${test_target}")
endfunction()

# ruvade_test_groups(<test-target> <sources-var>): the test files that
# cmake/test_groups/<test-target>.txt puts in one group (a line of paths
# from the source root) compile as one file, which includes them: each file
# alone parses the same headers and emits the same inline code again, about
# four tenths of a test program's compile. A file in no group, or named by a
# group whose other members are gone, compiles alone; scripts/test_groups.py
# writes the groups from files that compile together. RUVADE_TEST_GROUPS=OFF
# compiles every test file alone.
function(ruvade_test_groups target var)
  set(list_file ${PROJECT_SOURCE_DIR}/cmake/test_groups/${target}.txt)
  if(NOT RUVADE_TEST_GROUPS OR NOT EXISTS ${list_file})
    return()
  endif()
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} lines REGEX "^[^#]")
  set(sources ${${var}})
  set(index 0)
  foreach(line ${lines})
    string(REPLACE " " ";" members "${line}")
    set(present "")
    foreach(m ${members})
      if("${PROJECT_SOURCE_DIR}/${m}" IN_LIST sources)
        list(APPEND present ${m})
      endif()
    endforeach()
    list(LENGTH present count)
    if(count LESS 2)
      continue()
    endif()
    set(text "// Written by CMake from cmake/test_groups/${target}.txt.\n")
    foreach(m ${present})
      # From its include root (src/, platform/ or tools/), so the compiler
      # cache's base folder makes the file the same in any clone.
      string(FIND "${m}" "/" slash)
      math(EXPR slash "${slash} + 1")
      string(SUBSTRING "${m}" ${slash} -1 from_root)
      string(APPEND text "#include \"${from_root}\"\n")
      list(REMOVE_ITEM sources "${PROJECT_SOURCE_DIR}/${m}")
    endforeach()
    set(group_file ${CMAKE_BINARY_DIR}/test_groups/${target}_${index}.cpp)
    set(old "")
    if(EXISTS ${group_file})
      file(READ ${group_file} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${group_file} "${text}")
    endif()
    list(APPEND sources ${group_file})
    math(EXPR index "${index} + 1")
  endforeach()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

# How a test program's own files compile. Every test file parses GoogleTest,
# about a third of a small test file's compile in the normal build: the
# program precompiles it with the standard headers most tests use, once.
function(ruvade_test_compile target)
  target_precompile_headers(${target} PRIVATE
    <gtest/gtest.h>
    <algorithm> <cstdint> <cstring> <functional> <map> <memory> <set> <string> <vector>)
  # The compiler cache reads the precompiled header's use from the
  # preprocessed file.
  target_compile_options(${target} PRIVATE -fpch-preprocess)
  # After the build's own level and debug flags, so these win; the
  # precompiled header takes them too (it must match the files that use it).
  if(RUVADE_TEST_OPTIMIZE)
    target_compile_options(${target} PRIVATE ${RUVADE_TEST_OPTIMIZE})
  endif()
  if(RUVADE_TEST_DEBUG_INFO)
    target_compile_options(${target} PRIVATE ${RUVADE_TEST_DEBUG_INFO})
  endif()
endfunction()

# The targets' link dependencies as the build holds them, for one target:
# only those the layering check knows. A target that compiles some of a
# library's files into itself instead of linking it names that library in
# its RUVADE_LAYER_USES property, and the check holds it to that one too.
function(ruvade_layer_links out target known)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(uses ${target} RUVADE_LAYER_USES)
    if(uses)
      list(APPEND links ${uses})
    endif()
  endif()
  set(result "")
  foreach(l ${links})
    if(l IN_LIST known)
      list(APPEND result ${l})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# ruvade_layer_order(<tier>...)
# The layers bottom up, one argument a tier ("ruvade_script ruvade_render"
# for several side by side). Nothing includes or links a higher tier; inside
# one the declared dependencies decide. Every target outside tools/ stands in
# one.
function(ruvade_layer_order)
  set_property(GLOBAL PROPERTY RUVADE_LAYER_ORDER "")
  foreach(tier ${ARGN})
    string(REPLACE " " ";" names "${tier}")
    string(REPLACE ";" " " line "${names}")
    set_property(GLOBAL APPEND PROPERTY RUVADE_LAYER_ORDER "${line}")
  endforeach()
endfunction()

# Writes <output>, the manifest the layering check reads: the order of tiers,
# every recorded target, its folder, its direct link dependencies, its tests'
# further ones. Called once every target
# exists.
function(ruvade_layering_manifest output)
  get_property(targets GLOBAL PROPERTY RUVADE_LAYER_TARGETS)
  set(text "# Written by CMake for the layering check: what the build declares.\n")
  foreach(root ${RUVADE_INCLUDE_ROOTS})
    string(APPEND text "scan ${root}\ninclude_root ${root}\n")
  endforeach()
  string(APPEND text "tools_root tools\n")
  get_property(order GLOBAL PROPERTY RUVADE_LAYER_ORDER)
  foreach(tier ${order})
    string(APPEND text "tier ${tier}\n")
  endforeach()
  foreach(t ${targets})
    get_property(folder GLOBAL PROPERTY RUVADE_LAYER_FOLDER_${t})
    get_property(subareas GLOBAL PROPERTY RUVADE_LAYER_SUBAREAS_${t})
    if(subareas)
      string(APPEND text "target ${t} ${folder} subareas\n")
    else()
      string(APPEND text "target ${t} ${folder}\n")
    endif()
    ruvade_layer_links(deps ${t} "${targets}")
    foreach(d ${deps})
      string(APPEND text "dep ${t} ${d}\n")
    endforeach()
    get_property(tests GLOBAL PROPERTY RUVADE_LAYER_TESTS_${t})
    if(tests)
      ruvade_layer_links(test_deps ${tests} "${targets}")
      foreach(d ${test_deps})
        if(NOT d STREQUAL t AND NOT d IN_LIST deps)
          string(APPEND text "test_dep ${t} ${d}\n")
        endif()
      endforeach()
    endif()
  endforeach()
  file(GENERATE OUTPUT ${output} CONTENT "${text}")
endfunction()
