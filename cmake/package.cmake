# A Debian package of the install tree (scripts/package runs `cpack -G DEB`).
# Its runtime dependencies come from dpkg-shlibdeps: the packages that hold
# the shared libraries the program and the extension link, so installing it
# pulls exactly those and no development package.
# CPack builds the "preinstall" target first, which by default means every
# target (tests and benchmarks too): the package holds only the program,
# which scripts/package builds, so packaging an already built program takes
# seconds. (`cmake --install` never builds anything either.)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillvane)
set(CPACK_PACKAGE_VENDOR ${QV_PRODUCT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${QV_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION
  "Quillvane keeps a personal library of developer knowledge: code snippets, documentation, links, design drawings, OpenAPI specifications and notes, grouped into projects, with attached files and favourites. Everything stays on your machine in a SQLite database.")
set(QV_PACKAGE_MAINTAINER "Quillvane maintainers <maintainers@quillvane.app>" CACHE STRING
  "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${QV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debug information stays in the build tree; the package carries stripped files.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Signing in keeps its tokens in the Secret Service, which a desktop session
# normally provides; without one the library still opens.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS gnome-keyring)

include(CPack)
