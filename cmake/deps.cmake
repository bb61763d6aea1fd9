find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk4)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkitgtk-6.0)

# Portable host and application code: no GTK or WebKit headers.
add_library(qv_deps_core INTERFACE)
target_link_libraries(qv_deps_core INTERFACE
  Threads::Threads nlohmann_json::nlohmann_json spdlog::spdlog fmt::fmt
  OpenSSL::SSL OpenSSL::Crypto CURL::libcurl PkgConfig::BROTLI PkgConfig::SECRET PkgConfig::GIO)
# Standalone Asio: header only.
target_compile_definitions(qv_deps_core INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED SPDLOG_FMT_EXTERNAL)
add_library(qv::deps_core ALIAS qv_deps_core)

add_library(qv_deps_db INTERFACE)
target_link_libraries(qv_deps_db INTERFACE SQLite::SQLite3 ${CMAKE_DL_LIBS})
add_library(qv::deps_db ALIAS qv_deps_db)

add_library(qv_deps_gtk INTERFACE)
target_link_libraries(qv_deps_gtk INTERFACE PkgConfig::GTK PkgConfig::WEBKIT)
add_library(qv::deps_gtk ALIAS qv_deps_gtk)

# The vector extension comes from the npm package sqlite-vec-linux-x64, which
# scripts/bootstrap installs under vendor/.
set(QV_VEC0_SO ${CMAKE_SOURCE_DIR}/vendor/node_modules/sqlite-vec-linux-x64/vec0.so CACHE FILEPATH "sqlite-vec loadable extension")
