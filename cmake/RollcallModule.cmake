# rollcall_add_module(Name SOURCES ... [LIBS ...] [OUTPUT_DIR dir] [VERSION x.y.z.w])
# A plug-in module: a shared library named "<Name>.dll" (the name the module lists use) built
# straight into the program's modules folder, with the export template and the global block
# compiled in.
function(rollcall_add_module name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR;VERSION" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${ROLLCALL_MODULE_DIR})
  endif()
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".dll" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR})
  target_link_libraries(${name} PRIVATE rollcall_common qb Qt6::Widgets ${ARG_LIBS})
  if(TARGET rcui)
    target_link_libraries(${name} PRIVATE rcui)
  endif()
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  if(ARG_VERSION)
    rollcall_embed_version(${name} VERSION ${ARG_VERSION})
  else()
    rollcall_embed_version(${name})
  endif()
endfunction()
