# A shell backend built as a shared module that the program carries inside
# itself and loads only when it is needed, so that no command-line run binds
# the backend's libraries. The module's references to the rest of the program
# are left open and bound to the executable's own symbols when it is loaded.
#
#   vp_embedded_module(NAME window OUTPUT virako-pennwick-window
#                      HOST shell/webview/window_host.hpp LIBS PkgConfig::...)
#
# builds the module vp_<NAME>_module (<OUTPUT>.so) from the calling folder's
# sources, tests excepted, and the library vp_shell_webview_<NAME>_bytes that
# holds its bytes behind <NAME>_module_bytes(), declared in HOST. Only the
# program links that library.
function(vp_embedded_module)
  cmake_parse_arguments(E "" "NAME;OUTPUT;HOST" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  set(module vp_${E_NAME}_module)
  add_library(${module} MODULE ${sources})
  set_target_properties(${module} PROPERTIES PREFIX "" OUTPUT_NAME ${E_OUTPUT}
                        POSITION_INDEPENDENT_CODE ON
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_include_directories(${module} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${module} PRIVATE -pthread)
  target_link_libraries(${module} PRIVATE ${E_LIBS} nlohmann_json::nlohmann_json fmt::fmt-header-only
                        Threads::Threads vp_warnings)

  set(module_file ${CMAKE_CURRENT_BINARY_DIR}/${E_OUTPUT}.so)
  set(bytes ${CMAKE_CURRENT_BINARY_DIR}/generated/${E_NAME}_module_bytes.cpp)
  set(begin vp_${E_NAME}_module_begin)
  set(end vp_${E_NAME}_module_end)
  file(GENERATE OUTPUT ${bytes} CONTENT
"// Generated: the ${E_NAME} module's bytes, included by the assembler.
#include \"${E_HOST}\"
asm(\".section .rodata\\n.balign 64\\n\"
    \"${begin}:\\n.incbin \\\"${module_file}\\\"\\n\"
    \"${end}:\\n.previous\\n\");
extern \"C\" const unsigned char ${begin}[];
extern \"C\" const unsigned char ${end}[];
namespace vp::shell::webview {
std::span<const unsigned char> ${E_NAME}_module_bytes() {
  return {${begin}, static_cast<std::size_t>(${end} - ${begin})};
}
}  // namespace vp::shell::webview
")
  set(library vp_shell_webview_${E_NAME}_bytes)
  add_library(${library} STATIC ${bytes})
  target_link_libraries(${library} PUBLIC vp_shell_webview PRIVATE vp_warnings)
  set_source_files_properties(${bytes} PROPERTIES OBJECT_DEPENDS ${module_file})
  # The dependency on the module's file is the source's own: a batch that
  # included it would be compiled before the module exists.
  set_target_properties(${library} PROPERTIES UNITY_BUILD OFF)
  add_dependencies(${library} ${module})
endfunction()
