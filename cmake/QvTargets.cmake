# Helpers that keep every subsystem folder's CMakeLists short.
#
# qv_subsystem(NAME [SOURCES ...] [DEPS ...])
#   One library per folder of src/, named qv_<NAME>. DEPS are the lower
#   subsystems it builds on; a lower subsystem never names a higher one.
#   A folder with no sources yet becomes an INTERFACE library so the
#   dependency chain is complete from the start.
function(qv_subsystem name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_LIBS" ${ARGN})
  set(target qv_${name})
  if(ARG_SOURCES)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} ${ARG_PUBLIC_LIBS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_PUBLIC_LIBS})
  endif()
endfunction()

# qv_test(NAME SOURCES ... LIBS ... [LABELS ...])
#   One GoogleTest binary; its cases are registered with ctest one by one.
function(qv_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # The C++ runtime comes first: otherwise the std::string members that
  # GoogleTest needs are taken from whichever archive member defines them
  # inline, which would drag the shell and its services into every test.
  target_link_libraries(${name} PRIVATE stdc++ ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set(props TIMEOUT 120)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()
