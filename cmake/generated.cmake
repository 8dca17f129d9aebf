# Sources generated at build time from readable inputs.
set(PELO_GEN_DIR "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${PELO_GEN_DIR}/generated")

# The asset store and the ERP address an executable is built for. Each
# executable links one such object library: the product the front-end folder
# and PELO_ERP_URL, the end-to-end test build the same folder plus its test
# pages and a loopback address (tests/e2e).
function(pelo_packed_assets name erp_url)
  set(_files)
  foreach(_dir IN LISTS ARGN)
    file(GLOB_RECURSE _dir_files CONFIGURE_DEPENDS "${_dir}/*")
    list(APPEND _files ${_dir_files})
  endforeach()
  set(_out "${PELO_GEN_DIR}/${name}_data.cpp")
  add_custom_command(
    OUTPUT "${_out}"
    COMMAND pelo_pack_assets "${_out}" "${erp_url}" ${ARGN}
    DEPENDS pelo_pack_assets ${_files}
    COMMENT "Packing ${ARGN} for ${erp_url}"
    VERBATIM)
  add_library(${name} OBJECT "${_out}")
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()

pelo_packed_assets(pelo_assets_product "${PELO_ERP_URL}" "${PELO_FRONTEND_DIR}")

# The default window icon: the 32-pixel image of the icon set, as raw RGBA.
add_custom_command(
  OUTPUT "${PELO_GEN_DIR}/default_icon_data.cpp"
  COMMAND pelo_png_to_rgba "${PELO_GEN_DIR}/default_icon_data.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/resources/icons/32x32.png"
  DEPENDS pelo_png_to_rgba "${CMAKE_CURRENT_SOURCE_DIR}/resources/icons/32x32.png"
  COMMENT "Decoding the default window icon"
  VERBATIM)

set(PELO_GENERATED_CONTEXT_SOURCES "${PELO_GEN_DIR}/default_icon_data.cpp")

# Unicode tables from the build machine's ICU, for builds without ICU at run
# time (base/unicode_tables.cpp); Linux tests check them against ICU.
add_custom_command(
  OUTPUT "${PELO_GEN_DIR}/unicode_data.cpp"
  COMMAND pelo_unicode_tables "${PELO_GEN_DIR}/unicode_data.cpp"
  DEPENDS pelo_unicode_tables
  COMMENT "Writing the Unicode tables"
  VERBATIM)
set(PELO_GENERATED_BASE_SOURCES "${PELO_GEN_DIR}/unicode_data.cpp")

# Page-script templates: bridge/js/NAME.js becomes pelo::bridge::templates::NAME_js.
file(GLOB PELO_JS_TEMPLATES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/bridge/js/*.js")
set(_pelo_js_args)
foreach(_js IN LISTS PELO_JS_TEMPLATES)
  get_filename_component(_stem "${_js}" NAME_WE)
  string(MAKE_C_IDENTIFIER "${_stem}_js" _ident)
  list(APPEND _pelo_js_args "${_ident}=${_js}")
endforeach()
add_custom_command(
  OUTPUT "${PELO_GEN_DIR}/page_script_templates_data.cpp"
  COMMAND pelo_embed_files "${PELO_GEN_DIR}/page_script_templates_data.cpp" "bridge/script_templates.hpp"
          pelo::bridge::templates ${_pelo_js_args}
  DEPENDS pelo_embed_files ${PELO_JS_TEMPLATES}
  COMMENT "Embedding page-script templates"
  VERBATIM)
set(PELO_GENERATED_BRIDGE_SOURCES "${PELO_GEN_DIR}/page_script_templates_data.cpp")
