# rollcall_add_test(Name SOURCES ... [LIBS ...] [TIMEOUT s] [COST n])
# A Qt Test executable registered with CTest, run under the offscreen platform. Tests find the
# built program, qbnode and the modules through ROLLCALL_BIN_DIR. COST (about its seconds under
# AddressSanitizer) marks a long test: a fresh build has no timings, and CTest starts the costly
# tests first, so its parallel lanes end together instead of one long test running alone last.
function(rollcall_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;COST" "SOURCES;LIBS" ${ARGN})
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
  if(ARG_COST)
    set_tests_properties(${name} PROPERTIES COST ${ARG_COST})
  endif()
endfunction()

# rollcall_add_stand_in(Target FILE_NAME name OUTPUT_DIR dir [VARIANT kVariantX] [VERSION v] [TASK]
#                       [INTERFACE n | NO_INTERFACE])
# The test stand-in module (tests/support/standin) as the module file "<name>.dll": what it
# does is set, and what it was given is read, through tests/support/StandIn.h. VARIANT is the
# export template variant (default kVariantSwipe); TASK builds a task module ("LocalProcess").
function(rollcall_add_stand_in target)
  cmake_parse_arguments(ARG "TASK;NO_INTERFACE" "FILE_NAME;OUTPUT_DIR;VARIANT;VERSION;INTERFACE" ""
    ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/tests/support/standin)
  if(ARG_TASK)
    set(source ${dir}/StandInTask.cpp)
  else()
    set(source ${dir}/StandInModule.cpp)
  endif()
  set(marker)
  if(DEFINED ARG_INTERFACE)
    list(APPEND marker INTERFACE ${ARG_INTERFACE})
  endif()
  if(ARG_NO_INTERFACE)
    list(APPEND marker NO_INTERFACE)
  endif()
  rollcall_add_module_file(${target} FILE_NAME ${ARG_FILE_NAME} SOURCES ${source} ${dir}/StandInReport.h
    OUTPUT_DIR ${ARG_OUTPUT_DIR} VERSION ${ARG_VERSION} ${marker})
  target_include_directories(${target} PRIVATE ${dir})
  target_compile_definitions(${target} PRIVATE STANDIN_NAME="${ARG_FILE_NAME}")
  if(ARG_VARIANT)
    target_compile_definitions(${target} PRIVATE STANDIN_VARIANT=${ARG_VARIANT})
  endif()
endfunction()
