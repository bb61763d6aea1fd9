# The embedded interface: ui/ is built with npm into the build tree and
# tools/asset_gen packs the result into the constant asset table (qv_assets).
#
#   -DQV_UI_DIST=/path/to/dist   embed a prebuilt folder instead of running npm
#
# Without ui/package.json (and no QV_UI_DIST) a small placeholder page is
# embedded so the program still builds.

add_executable(qv_asset_gen ${CMAKE_SOURCE_DIR}/tools/asset_gen/main.cpp)
target_link_libraries(qv_asset_gen PRIVATE OpenSSL::Crypto PkgConfig::BROTLI Threads::Threads)

set(QV_UI_DIST "" CACHE PATH "Prebuilt interface folder to embed instead of building ui/ with npm (empty: build ui/)")
# Packed blobs by content hash: unchanged chunks are not packed again.
set(QV_ASSET_CACHE_DIR ${CMAKE_BINARY_DIR}/asset-cache)

# qv_asset_table(<target> INPUT <folder> FUNCTION <ns::name> [DEPENDS <files>...])
# A static library defining `const host::AssetTable& <ns::name>()` over the
# files of <folder>. With DEPENDS the folder is made during the build and the
# listed files (e.g. a stamp) stand for its content; otherwise every file of
# the folder is a dependency.
function(qv_asset_table target)
  cmake_parse_arguments(ARG "" "INPUT;FUNCTION" "DEPENDS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  set(deps ${ARG_DEPENDS})
  if(NOT deps)
    file(GLOB_RECURSE deps CONFIGURE_DEPENDS ${ARG_INPUT}/*)
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND qv_asset_gen table ${ARG_INPUT} ${out} --function ${ARG_FUNCTION} --cache-dir ${QV_ASSET_CACHE_DIR}
    DEPENDS qv_asset_gen ${deps}
    COMMENT "Packing ${ARG_INPUT} into ${target}"
    VERBATIM)
  add_library(${target} STATIC ${out})
  target_link_libraries(${target} PUBLIC qv_host)
endfunction()

set(QV_UI_DIR ${CMAKE_SOURCE_DIR}/ui CACHE PATH "The interface's npm project")
if(QV_UI_DIST)
  message(STATUS "Interface: prebuilt files from ${QV_UI_DIST}")
  qv_asset_table(qv_assets INPUT ${QV_UI_DIST} FUNCTION host::embedded_assets)
elseif(EXISTS ${QV_UI_DIR}/package.json)
  include(${CMAKE_SOURCE_DIR}/cmake/node.cmake)
  set(dist ${CMAKE_BINARY_DIR}/ui-dist)
  set(stamp ${CMAKE_BINARY_DIR}/ui-dist.stamp)
  file(GLOB_RECURSE ui_inputs CONFIGURE_DEPENDS ${QV_UI_DIR}/src/* ${QV_UI_DIR}/public/*)
  file(GLOB ui_configs CONFIGURE_DEPENDS ${QV_UI_DIR}/index.html ${QV_UI_DIR}/package.json
    ${QV_UI_DIR}/package-lock.json ${QV_UI_DIR}/vite.config.* ${QV_UI_DIR}/tsconfig*.json ${QV_UI_DIR}/.env*)
  message(STATUS "Interface: npm run build in ${QV_UI_DIR} -> ${dist}")
  # Each build tree gets its own output folder, so two build trees never
  # race on ui/dist.
  # The interface shows the program's version: project(VERSION) reaches it
  # as VITE_APP_VERSION, which outranks the .env files. The file stands for
  # the value, so a new version builds the interface again.
  set(version_file ${CMAKE_BINARY_DIR}/ui-version.txt)
  file(CONFIGURE OUTPUT ${version_file} CONTENT "v${PROJECT_VERSION}\n")
  # Vite logs warnings and errors only: its list of several hundred output
  # files says nothing a build needs (bench/README.md has the sizes).
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${QV_WITH_NODE} VITE_APP_VERSION=v${PROJECT_VERSION}
            ${QV_NPM} run build -- --outDir ${dist} --emptyOutDir --logLevel warn
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    WORKING_DIRECTORY ${QV_UI_DIR}
    DEPENDS ${ui_inputs} ${ui_configs} ${version_file}
    COMMENT "Building the interface (npm run build)"
    VERBATIM)
  # The interface alone: cmake --build <tree> --target qv_ui
  add_custom_target(qv_ui DEPENDS ${stamp})
  qv_asset_table(qv_assets INPUT ${dist} FUNCTION host::embedded_assets DEPENDS ${stamp})
else()
  message(STATUS "Interface: ui/package.json missing, embedding the placeholder page")
  if(EXISTS ${QV_UI_DIR})
    # Configure again once the interface project appears.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QV_UI_DIR})
  endif()
  qv_asset_table(qv_assets INPUT ${CMAKE_SOURCE_DIR}/tools/asset_gen/placeholder FUNCTION host::embedded_assets)
endif()

# The configuration carries the asset table.
target_link_libraries(qv_config PUBLIC qv_assets)

# The default window icon: icons/32x32.png decoded once at build time into
# 32 x 32 RGBA bytes compiled into qv_config.
find_program(QV_MAGICK NAMES magick convert REQUIRED)
set(icon_png ${CMAKE_SOURCE_DIR}/icons/32x32.png)
set(icon_rgba ${CMAKE_BINARY_DIR}/generated/window_icon.rgba)
set(icon_cpp ${CMAKE_BINARY_DIR}/generated/window_icon.cpp)
add_custom_command(OUTPUT ${icon_rgba}
  COMMAND ${QV_MAGICK} ${icon_png} -alpha on -depth 8 rgba:${icon_rgba}
  DEPENDS ${icon_png}
  COMMENT "Decoding the window icon"
  VERBATIM)
add_custom_command(OUTPUT ${icon_cpp}
  COMMAND qv_asset_gen bytes ${icon_rgba} ${icon_cpp} --symbol quillvane::config::window_icon_rgba --expect-size 4096
  DEPENDS qv_asset_gen ${icon_rgba}
  VERBATIM)
target_sources(qv_config PRIVATE ${icon_cpp})
