# Helpers that keep every folder's CMakeLists short, and the record of the
# dependency graph that the layering check reads.
#
# qv_subsystem(NAME [DIR folder] [SOURCES ...] [DEPS ...] [PUBLIC_LIBS ...])
#   One library per folder of src/, named qv_<NAME>; DIR defaults to
#   src/<NAME>. DEPS are the project libraries its files really use (no
#   more); a lower library never names a higher one. A folder with no
#   sources yet becomes an INTERFACE library.
function(qv_subsystem name)
  cmake_parse_arguments(ARG "" "DIR" "SOURCES;DEPS;PUBLIC_LIBS" ${ARGN})
  set(target qv_${name})
  if(NOT ARG_DIR)
    set(ARG_DIR src/${name})
  endif()
  if(ARG_SOURCES)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} ${ARG_PUBLIC_LIBS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_PUBLIC_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY QV_PROJECT_LIBRARIES ${target})
  qv_record_target(${target} library DIRS ${ARG_DIR} DEPS ${ARG_DEPS})
endfunction()

# qv_record_target(TARGET KIND [DIRS ...] [SOURCES ...] [DEPS ...])
#   Adds a target to the graph the layering check reads: the folders and
#   files it owns and the targets it links.
function(qv_record_target target kind)
  cmake_parse_arguments(ARG "" "" "DIRS;SOURCES;DEPS" ${ARGN})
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
  set_property(GLOBAL APPEND PROPERTY QV_GRAPH_ENTRIES
    "\"${target}\": {\"kind\": \"${kind}\", \"dirs\": [${dirs}], \"sources\": [${sources}], \"deps\": [${deps}]}")
endfunction()

# Writes ${CMAKE_BINARY_DIR}/layering.json from the recorded targets.
function(qv_write_graph)
  get_property(entries GLOBAL PROPERTY QV_GRAPH_ENTRIES)
  list(JOIN entries ",\n    " body)
  file(WRITE ${CMAKE_BINARY_DIR}/layering.json
    "{\n  \"root\": \"${PROJECT_SOURCE_DIR}\",\n  \"targets\": {\n    ${body}\n  }\n}\n")
endfunction()

# qv_test(NAME SOURCES ... LIBS ... [LABELS ...])
#   One GoogleTest binary; its cases are registered with ctest one by one.
function(qv_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # The C++ runtime first, so that the std::string members GoogleTest needs
  # are not taken from whichever project archive member defines them inline.
  target_link_libraries(${name} PRIVATE stdc++ ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set(props TIMEOUT 120)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(QV_SANITIZE MATCHES "address")
    # Runs (and lists) the cases through a wrapper that repeats a run whose
    # leak check crashed in its thread stopper.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/run_test_binary.sh")
  endif()
  # Listing the tests of a sanitizer build on a busy machine can take far
  # longer than the default 5 s, which fails the whole run.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES ${props})
  qv_record_target(${name} test SOURCES ${ARG_SOURCES} DEPS ${ARG_LIBS})
endfunction()
