# The binary interface number, read from the one header that libqb and the modules share; a
# change of that header configures the build again.
set(ROLLCALL_INTERFACE_HEADER ${CMAKE_SOURCE_DIR}/platform/qb/ModuleInterface.h)
file(STRINGS ${ROLLCALL_INTERFACE_HEADER} _interface_line
  REGEX "^inline constexpr int kModuleInterface = [0-9]+")
if(NOT _interface_line MATCHES "= ([0-9]+)")
  message(FATAL_ERROR "No kModuleInterface in ${ROLLCALL_INTERFACE_HEADER}")
endif()
set(ROLLCALL_MODULE_INTERFACE ${CMAKE_MATCH_1})
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${ROLLCALL_INTERFACE_HEADER})

# rollcall_embed_version(Target [VERSION x.y.z.w] [INTERFACE n | NO_INTERFACE])
# Embeds a file version marker into a program or library so that GetFileVersion can read the
# version, and the loader the binary interface, from the file without loading it. The marker is
# a fixed tag, the dotted version, ";" and the interface number. The tag is split in the
# generated source so that the bytes of the tag appear only in the marker itself. INTERFACE and
# NO_INTERFACE are for test fixtures: a file built for another interface, and one built before
# the number existed.
function(rollcall_embed_version target)
  cmake_parse_arguments(ARG "NO_INTERFACE" "VERSION;INTERFACE" "" ${ARGN})
  if(NOT ARG_VERSION)
    set(ARG_VERSION ${PROJECT_VERSION})
  endif()
  set(check "")
  if(ARG_NO_INTERFACE)
    set(field "")
  elseif(DEFINED ARG_INTERFACE)
    set(field ";${ARG_INTERFACE}")
  else()
    set(field ";${ROLLCALL_MODULE_INTERFACE}")
    set(check "#include \"${ROLLCALL_INTERFACE_HEADER}\"
static_assert(kModuleInterface == ${ROLLCALL_MODULE_INTERFACE}, \"configure the build again\");
")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_file_version.cpp)
  file(CONFIGURE OUTPUT ${out} CONTENT
"// Generated: the file version marker of ${target}.
${check}extern \"C\" __attribute__((used, visibility(\"hidden\")))
const char rollcall_file_version_marker[] = \"@ROLLCALL_VERSION_TAG@\" \"${ARG_VERSION}${field}\";
" @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()
set(ROLLCALL_VERSION_TAG "\\0RCFILEVER\\x01")
