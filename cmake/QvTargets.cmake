# Helpers that keep every folder's CMakeLists short, and the record of the
# dependency graph that the layering check reads.
#
# qv_subsystem(NAME [DIR folder] [SOURCES ...] [DEPS ...] [PUBLIC_LIBS ...]
#              [PRIVATE_LIBS ...] [BACKEND_OF library])
#   One library per folder of src/, named qv_<NAME>; DIR defaults to
#   src/<NAME>. DEPS are the project libraries its files really use (no
#   more); a lower library never names a higher one. PUBLIC_LIBS are system
#   libraries its headers expose, PRIVATE_LIBS those only its sources use.
#   BACKEND_OF names the library whose interface this one realises for the
#   program to plug in (the GL device beneath the device interface): tests
#   of anything using that library may run on it. A folder with no sources
#   yet becomes an INTERFACE library.
function(qv_subsystem name)
  cmake_parse_arguments(ARG "" "DIR;BACKEND_OF" "SOURCES;DEPS;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  set(target qv_${name})
  if(NOT ARG_DIR)
    set(ARG_DIR src/${name})
  endif()
  if(ARG_SOURCES)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_PUBLIC_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY QV_PROJECT_LIBRARIES ${target})
  qv_record_target(${target} library DIRS ${ARG_DIR} DEPS ${ARG_DEPS} BACKEND_OF ${ARG_BACKEND_OF})
endfunction()

# qv_record_target(TARGET KIND [DIRS ...] [SOURCES ...] [DEPS ...]
#                  [BACKEND_OF library])
#   Adds a target to the graph the layering check reads: the folders and
#   files it owns, the targets it links and the library whose interface it
#   realises, if any.
function(qv_record_target target kind)
  cmake_parse_arguments(ARG "" "BACKEND_OF" "DIRS;SOURCES;DEPS" ${ARGN})
  set(dirs "")
  foreach(d IN LISTS ARG_DIRS)
    list(APPEND dirs "\"${d}\"")
  endforeach()
  set(sources "")
  foreach(f IN LISTS ARG_SOURCES)
    if(NOT IS_ABSOLUTE "${f}")
      set(f "${CMAKE_CURRENT_SOURCE_DIR}/${f}")
    endif()
    list(APPEND sources "\"${f}\"")
  endforeach()
  set(deps "")
  foreach(d IN LISTS ARG_DEPS)
    if(NOT d MATCHES "^-")
      list(APPEND deps "\"${d}\"")
    endif()
  endforeach()
  list(JOIN dirs ", " dirs)
  list(JOIN sources ", " sources)
  list(JOIN deps ", " deps)
  set(backend "")
  if(ARG_BACKEND_OF)
    set(backend ", \"backend_of\": \"${ARG_BACKEND_OF}\"")
  endif()
  set_property(GLOBAL APPEND PROPERTY QV_GRAPH_ENTRIES
    "\"${target}\": {\"kind\": \"${kind}\", \"dirs\": [${dirs}], \"sources\": [${sources}], \"deps\": [${deps}]${backend}}")
endfunction()

# Writes ${CMAKE_BINARY_DIR}/layering.json from the recorded targets.
function(qv_write_graph)
  get_property(entries GLOBAL PROPERTY QV_GRAPH_ENTRIES)
  list(JOIN entries ",\n    " body)
  file(WRITE ${CMAKE_BINARY_DIR}/layering.json
    "{\n  \"root\": \"${PROJECT_SOURCE_DIR}\",\n  \"targets\": {\n    ${body}\n  }\n}\n")
endfunction()

# One precompiled header for every test binary: GoogleTest and the
# standard headers the cases use take about three seconds of each case
# file's compile, more than most cases' own code. Its flags are the cases'
# own (see qv_test), so the compiler accepts it; -Winvalid-pch, which CMake
# adds, turns a mismatch into a build error rather than a silent slow build.
function(qv_test_precompiled_header)
  if(TARGET qv_test_pch)
    return()
  endif()
  set(anchor ${CMAKE_BINARY_DIR}/qv_test_pch_anchor.cpp)
  file(WRITE ${anchor} "// Gives the test binaries' precompiled header a target to be built in.\n")
  add_library(qv_test_pch OBJECT ${anchor})
  target_link_libraries(qv_test_pch PRIVATE GTest::gtest)
  # SDL's flags define _REENTRANT for the cases that link it; the header is
  # only used where every macro it saw is the same, so all cases define it
  # (with glibc it selects nothing that g++ has not already).
  target_compile_definitions(qv_test_pch PRIVATE _REENTRANT)
  if(QV_SANITIZE MATCHES "undefined")
    target_compile_options(qv_test_pch PRIVATE -fno-sanitize=undefined)
  endif()
  # The compile cache reads the header through the preprocessor's output.
  target_compile_options(qv_test_pch PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>)
  target_precompile_headers(qv_test_pch PRIVATE
    <gtest/gtest.h> <algorithm> <array> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
    <functional> <limits> <memory> <optional> <string> <utility> <vector>)
endfunction()

# qv_test(NAME SOURCES ... LIBS ... [LABELS ...] [SHARDS N] [TIMEOUT S])
#   One GoogleTest binary, registered with ctest as one entry that runs all
#   its cases in one process (a process per case costs more than most cases
#   do under the sanitizers). A slow binary may be split into SHARDS entries
#   (NAME.shard0 ...), each running its share of the cases through
#   GoogleTest's own sharding. TIMEOUT is each entry's limit in seconds.
function(qv_test name)
  cmake_parse_arguments(ARG "" "SHARDS;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # The C++ runtime first, so that the std::string members GoogleTest needs
  # are not taken from whichever project archive member defines them inline.
  target_link_libraries(${name} PRIVATE stdc++ ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(QV_SANITIZE MATCHES "undefined")
    # The cases' own sources skip the undefined-behaviour checks, which cost
    # a third of their compile time; the code they test, the support
    # writers, the fakes and the fuzz targets keep them.
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()
  qv_test_precompiled_header()
  target_precompile_headers(${name} REUSE_FROM qv_test_pch)
  target_compile_definitions(${name} PRIVATE _REENTRANT)
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 900)
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  # Runs the binary through a wrapper that repeats a run whose leak check
  # crashed in its thread stopper and names the failed cases at the end.
  set(runner "${PROJECT_SOURCE_DIR}/scripts/run_test_binary.sh")
  set(entries "")
  if(ARG_SHARDS EQUAL 1)
    add_test(NAME ${name} COMMAND ${runner} $<TARGET_FILE:${name}>)
    list(APPEND entries ${name})
  else()
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}.shard${i} COMMAND ${runner} $<TARGET_FILE:${name}>)
      set_tests_properties(${name}.shard${i} PROPERTIES
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${i}")
      list(APPEND entries ${name}.shard${i})
    endforeach()
  endif()
  set_tests_properties(${entries} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  # Each entry leaves GoogleTest's report of its cases, which the test
  # command counts.
  foreach(entry IN LISTS entries)
    set_property(TEST ${entry} APPEND PROPERTY ENVIRONMENT
      "GTEST_OUTPUT=xml:${CMAKE_BINARY_DIR}/test-results/${entry}.xml")
  endforeach()
  if(ARG_LABELS)
    set_tests_properties(${entries} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  qv_record_target(${name} test SOURCES ${ARG_SOURCES} DEPS ${ARG_LIBS})
endfunction()
