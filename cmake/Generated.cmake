# Sources generated at build time:
#   packaged_config.cpp  config/ resolved into identity, window, capabilities
#                        and grant set (tools/gen-config.mjs), plus the
#                        compiled-in icon files; into zkv_lib
#   usb_ids.cpp          config/usb-ids.json as the host's table of the
#                        mouse's vendor/product pairs (tools/gen-usb-ids.mjs);
#                        into zkv_hid_core
#   packaged_assets.*    the frontend build as the Brotli asset table
#                        (tools/pack-assets.mjs); the .S pulls the blob in;
#                        into zkv_assets
# Included from src/CMakeLists.txt; sets ZKV_GENERATED_SOURCES (zkv_lib's),
# ZKV_ASSET_SOURCES (zkv_assets') and ZKV_HID_GENERATED_SOURCES.

find_program(NODE_EXECUTABLE node REQUIRED)

set(ZKV_GENERATED_DIR "${CMAKE_CURRENT_BINARY_DIR}/generated")
set(ZKV_TOOLS_DIR "${CMAKE_SOURCE_DIR}/tools")
file(MAKE_DIRECTORY "${ZKV_GENERATED_DIR}")

# --- packaged configuration -------------------------------------------------
# Files compiled in by name (read back with zkv::embedded_file).
set(ZKV_EMBEDDED_FILES
  "window_icon=${CMAKE_SOURCE_DIR}/icons/32x32.png"
  "tray_icon=${CMAKE_SOURCE_DIR}/icons/favicon.png"
)
set(_zkv_embed_args "")
set(_zkv_embed_deps "")
foreach(_spec IN LISTS ZKV_EMBEDDED_FILES)
  string(REGEX REPLACE "^[^=]*=" "" _file "${_spec}")
  list(APPEND _zkv_embed_args --embed "${_spec}")
  list(APPEND _zkv_embed_deps "${_file}")
endforeach()

file(GLOB_RECURSE ZKV_CONFIG_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/config/*.json")
add_custom_command(
  OUTPUT "${ZKV_GENERATED_DIR}/packaged_config.cpp"
  COMMAND "${NODE_EXECUTABLE}" "${ZKV_TOOLS_DIR}/gen-config.mjs"
          --config "${CMAKE_SOURCE_DIR}/config"
          --out "${ZKV_GENERATED_DIR}/packaged_config.cpp"
          ${_zkv_embed_args}
  DEPENDS "${ZKV_TOOLS_DIR}/gen-config.mjs" "${ZKV_TOOLS_DIR}/lib/cpp-emit.mjs"
          ${ZKV_CONFIG_FILES} ${_zkv_embed_deps}
  COMMENT "Resolving the packaged configuration and permissions"
  VERBATIM)

# --- the mouse's USB identities ---------------------------------------------
add_custom_command(
  OUTPUT "${ZKV_GENERATED_DIR}/usb_ids.cpp"
  COMMAND "${NODE_EXECUTABLE}" "${ZKV_TOOLS_DIR}/gen-usb-ids.mjs"
          --list "${CMAKE_SOURCE_DIR}/config/usb-ids.json"
          --cpp "${ZKV_GENERATED_DIR}/usb_ids.cpp"
  DEPENDS "${ZKV_TOOLS_DIR}/gen-usb-ids.mjs" "${ZKV_TOOLS_DIR}/lib/cpp-emit.mjs" "${CMAKE_SOURCE_DIR}/config/usb-ids.json"
  COMMENT "Writing the mouse's USB identities"
  VERBATIM)

# --- asset table --------------------------------------------------------------
# The tree may be configured before the frontend is built (the test run builds
# the libraries while the frontend is being built): only the asset table needs
# it, and the packer says so when it is missing.
if(NOT EXISTS "${FRONTEND_DIST}/index.html")
  message(STATUS "No frontend build in ${FRONTEND_DIST} yet: build it (make build) before the program.")
endif()
# CONFIGURE_DEPENDS re-checks the list on every build, so a frontend build
# that adds, removes or renames files (content-hashed names), or one that
# appears after the tree was configured, re-runs CMake, and one that rewrites
# a file re-runs the packer through DEPENDS.
file(GLOB_RECURSE ZKV_DIST_FILES CONFIGURE_DEPENDS "${FRONTEND_DIST}/*")
set(ZKV_ASSET_OUTPUTS
  "${ZKV_GENERATED_DIR}/packaged_assets.cpp"
  "${ZKV_GENERATED_DIR}/packaged_assets.S"
  "${ZKV_GENERATED_DIR}/packaged_assets.bin")
add_custom_command(
  OUTPUT ${ZKV_ASSET_OUTPUTS}
  COMMAND "${NODE_EXECUTABLE}" "${ZKV_TOOLS_DIR}/pack-assets.mjs"
          --dist "${FRONTEND_DIST}"
          --out-dir "${ZKV_GENERATED_DIR}"
          --cache "${ZKV_GENERATED_DIR}/brotli-cache"
  DEPENDS "${ZKV_TOOLS_DIR}/pack-assets.mjs" "${ZKV_TOOLS_DIR}/lib/cpp-emit.mjs" ${ZKV_DIST_FILES}
  COMMENT "Packing the frontend build into the asset table"
  VERBATIM)
# The assembler does not report .incbin files as dependencies.
set_source_files_properties("${ZKV_GENERATED_DIR}/packaged_assets.S" PROPERTIES
  OBJECT_DEPENDS "${ZKV_GENERATED_DIR}/packaged_assets.bin")

set(ZKV_GENERATED_SOURCES "${ZKV_GENERATED_DIR}/packaged_config.cpp")
set(ZKV_ASSET_SOURCES
  "${ZKV_GENERATED_DIR}/packaged_assets.cpp"
  "${ZKV_GENERATED_DIR}/packaged_assets.S")
set(ZKV_HID_GENERATED_SOURCES "${ZKV_GENERATED_DIR}/usb_ids.cpp")
