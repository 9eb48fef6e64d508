# Embeds a file version marker into a program or library so that GetFileVersion can read the
# version from the file without loading it. The marker is a fixed tag followed by the dotted
# version; the tag is split in the generated source so that the bytes of the tag appear only in
# the marker itself.
function(rollcall_embed_version target)
  cmake_parse_arguments(ARG "" "VERSION" "" ${ARGN})
  if(NOT ARG_VERSION)
    set(ARG_VERSION ${PROJECT_VERSION})
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_file_version.cpp)
  file(CONFIGURE OUTPUT ${out} CONTENT
"// Generated: the file version marker of ${target}.
extern \"C\" __attribute__((used, visibility(\"hidden\")))
const char rollcall_file_version_marker[] = \"@ROLLCALL_VERSION_TAG@\" \"${ARG_VERSION}\";
" @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()
set(ROLLCALL_VERSION_TAG "\\0RCFILEVER\\x01")
