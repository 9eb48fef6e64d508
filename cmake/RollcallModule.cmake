# rollcall_unloadable(Target)
# Code that goes into a module: g++ gives the static variables of inline functions and templates
# (libstdc++'s own among them, which hidden visibility does not reach) STB_GNU_UNIQUE binding,
# and the dynamic loader never unloads a library whose unique symbol it has bound, so an update
# could not replace the module while the program runs. Ordinary weak symbols instead.
function(rollcall_unloadable target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
  endif()
endfunction()

# rollcall_add_form_library(Name SOURCES ... [LIBS ...])
# The code of a form (or of what several forms share) as a static, position-independent library
# "<Name>_form", with its folder as include folder. Modules, tests and benchmarks link it, so
# they all compile in the same code. The folder above is an include folder too, for code that
# uses two forms whose headers share a name ("Swipe/WorkFormUnit1.h").
function(rollcall_add_form_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name}_form STATIC ${ARG_SOURCES})
  set_target_properties(${name}_form PROPERTIES POSITION_INDEPENDENT_CODE ON)
  rollcall_unloadable(${name}_form)
  target_include_directories(${name}_form PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
    INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/..)
  target_link_libraries(${name}_form PUBLIC rollcall_common qb rcui Qt6::Widgets ${ARG_LIBS})
endfunction()

# rollcall_add_module(Name SOURCES ... [LIBS ...] [OUTPUT_DIR dir] [VERSION x.y.z.w])
# A plug-in module: the form library "<Name>_form" from SOURCES (and LIBS), and the shared
# library "<Name>.dll" (the name the module lists use) from the one-line exports file
# "<Name>Module.cpp" beside them, built straight into the program's modules folder.
function(rollcall_add_module name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR;VERSION" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${ROLLCALL_MODULE_DIR})
  endif()
  rollcall_add_form_library(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
  rollcall_add_module_file(${name} SOURCES ${name}Module.cpp LIBS ${name}_form
    OUTPUT_DIR ${ARG_OUTPUT_DIR} VERSION ${ARG_VERSION})
endfunction()

# rollcall_add_module_file(Target SOURCES ... [LIBS ...] [OUTPUT_DIR dir] [FILE_NAME name]
#                          [VERSION x.y.z.w] [INTERFACE n | NO_INTERFACE])
# The shared library "<FILE_NAME>.dll" (default: the target's name) alone, with the export
# template and the global block compiled in and the file version and binary interface marked
# (INTERFACE and NO_INTERFACE only for test fixtures, see rollcall_embed_version). Modules get
# it through rollcall_add_module; test stand-ins, which are one file each, use it directly.
function(rollcall_add_module_file target)
  cmake_parse_arguments(ARG "NO_INTERFACE" "OUTPUT_DIR;FILE_NAME;VERSION;INTERFACE" "SOURCES;LIBS"
    ${ARGN})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${ROLLCALL_MODULE_DIR})
  endif()
  if(NOT ARG_FILE_NAME)
    set(ARG_FILE_NAME ${target})
  endif()
  add_library(${target} MODULE ${ARG_SOURCES})
  rollcall_unloadable(${target})
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".dll" OUTPUT_NAME ${ARG_FILE_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR})
  target_link_libraries(${target} PRIVATE rollcall_common qb rcui Qt6::Widgets ${ARG_LIBS})
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
  set(marker)
  if(ARG_VERSION)
    list(APPEND marker VERSION ${ARG_VERSION})
  endif()
  if(DEFINED ARG_INTERFACE)
    list(APPEND marker INTERFACE ${ARG_INTERFACE})
  endif()
  if(ARG_NO_INTERFACE)
    list(APPEND marker NO_INTERFACE)
  endif()
  rollcall_embed_version(${target} ${marker})
endfunction()
