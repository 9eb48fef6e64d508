# rollcall_add_test(Name SOURCES ... [LIBS ...] [TIMEOUT s])
# A Qt Test executable registered with CTest, run under the offscreen platform. Tests find the
# built program, qbnode and the modules through ROLLCALL_BIN_DIR.
function(rollcall_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set(env "QT_QPA_PLATFORM=offscreen;ROLLCALL_BIN_DIR=${ROLLCALL_BIN_DIR};ROLLCALL_TEST_MODULE_DIR=${CMAKE_BINARY_DIR}/tests/modules;ROLLCALL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(ROLLCALL_ASAN)
    # The programs and servers a test starts inherit these too.
    list(APPEND env "ASAN_OPTIONS=${ROLLCALL_ASAN_OPTIONS}" "LSAN_OPTIONS=${ROLLCALL_LSAN_OPTIONS}")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
endfunction()
