# What `cmake --install` puts under the prefix, and nothing more of the build
# tree: the program, the vector extension it loads, the desktop entry that
# puts it in the application menu and declares the "quillvane" URL scheme,
# the AppStream metadata and the icons in the hicolor theme.
#
#   <prefix>/bin/quillvane
#   <prefix>/lib/quillvane/vec0.so
#   <prefix>/share/applications/com.quillvane.app.desktop
#   <prefix>/share/metainfo/com.quillvane.app.metainfo.xml
#   <prefix>/share/icons/hicolor/{32x32,128x128,256x256}/apps/com.quillvane.app.png
include(GNUInstallDirs)

# The names the desktop reads; they must agree with the compiled configuration
# (config/app_context.cpp), which the install tests check.
set(QV_APP_ID com.quillvane.app)
set(QV_PRODUCT_NAME Quillvane)
set(QV_SUMMARY "A personal library of developer knowledge")
set(QV_URL_SCHEME quillvane)
set(QV_EXECUTABLE quillvane)
# The date of the release named by project(VERSION), for the AppStream metadata.
set(QV_RELEASE_DATE 2026-12-15)

# The extension is private to the program: not in the linker's path, in a
# folder of its own. The program looks for it relative to its own location,
# so the whole tree can live under any prefix.
set(QV_INSTALL_PKGLIBDIR lib/quillvane)
cmake_path(RELATIVE_PATH QV_INSTALL_PKGLIBDIR BASE_DIRECTORY ${CMAKE_INSTALL_BINDIR} OUTPUT_VARIABLE qv_vec0_from_bin)
target_compile_definitions(qv_db PRIVATE QV_VEC0_INSTALLED="${qv_vec0_from_bin}/vec0.so")

install(TARGETS quillvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QV_VEC0_SO} DESTINATION ${QV_INSTALL_PKGLIBDIR} RENAME vec0.so)

set(qv_linux ${CMAKE_SOURCE_DIR}/packaging/linux)
configure_file(${qv_linux}/${QV_APP_ID}.desktop.in ${CMAKE_BINARY_DIR}/packaging/${QV_APP_ID}.desktop @ONLY)
configure_file(${qv_linux}/${QV_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/packaging/${QV_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${QV_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${QV_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The bundle icons at their pixel sizes (the @2x of 128 is the 256 one).
foreach(pair "32x32;32x32.png" "128x128;128x128.png" "256x256;128x128@2x.png")
  list(GET pair 0 size)
  list(GET pair 1 file)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${file}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps RENAME ${QV_APP_ID}.png)
endforeach()

# Desktops look up the handler of a URL scheme in the applications folder's
# index (mimeinfo.cache), not in the entries themselves: refresh it so that
# "quillvane://" links work right after `cmake --install`. Packages leave
# this to the system (Debian's desktop-file-utils trigger), and so does any
# staged install (DESTDIR, or CPack's own staging folder).
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND NOT CPACK_GENERATOR)
    find_program(QV_UPDATE_DESKTOP_DATABASE update-desktop-database)
    if(QV_UPDATE_DESKTOP_DATABASE)
      execute_process(COMMAND \${QV_UPDATE_DESKTOP_DATABASE} -q
        \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
    endif()
  endif()
")
