# What `cmake --install` puts where, and the Debian package that CPack makes of it.
include(GNUInstallDirs)

set(QUILLARK_MAINTAINER "The Quillark project <quillark@users.noreply.github.com>"
    CACHE STRING "The package's maintainer, as a name and an address")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The icons of the desktop's theme, made from the window icon by the icons tool.
set(icon_sizes 32 64 128 256)
set(icon_dir ${CMAKE_BINARY_DIR}/icons/hicolor)
add_executable(quillark_icons tools/icons.cpp src/display/icon.cpp)
set(icon_files "")
foreach(size ${icon_sizes})
  list(APPEND icon_files ${icon_dir}/${size}x${size}/apps/quillark.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND quillark_icons ${icon_dir} ${icon_sizes}
  DEPENDS quillark_icons
  COMMENT "Drawing the theme's icons")

# The manual page and the changelog carry the version; both are installed compressed, as Debian
# wants them (-n: no name or time inside, so the bytes depend on the text alone).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(QUILLARK_VERSION ${PROJECT_VERSION})
configure_file(packaging/quillark.1 ${CMAKE_BINARY_DIR}/packaging/quillark.1 @ONLY)
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
# What software centres list: the AppStream component, named by its id.
set(QUILLARK_APPSTREAM_ID io.github.quillark.quillark)
configure_file(packaging/quillark.metainfo.xml
  ${CMAKE_BINARY_DIR}/packaging/${QUILLARK_APPSTREAM_ID}.metainfo.xml @ONLY)
foreach(page quillark.1 changelog)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${page}.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${CMAKE_BINARY_DIR}/packaging/${page}
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/${page}
    COMMENT "Compressing ${page}")
endforeach()
add_custom_target(quillark_data ALL DEPENDS ${icon_files}
  ${CMAKE_BINARY_DIR}/packaging/quillark.1.gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)

install(TARGETS quillark RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/quillark.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${icon_dir} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${QUILLARK_APPSTREAM_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_BINARY_DIR}/packaging/quillark.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: `cpack -G DEB` in the build folder.
set(CPACK_PACKAGE_NAME quillark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUILLARK_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small, fast viewer for files of any kind and size")
set(CPACK_PACKAGE_DESCRIPTION
  "Quillark shows a file's bytes as text or as a binary, hexadecimal, decimal or\n\
octal dump, pages and scrolls through it from the keyboard, jumps to a typed\n\
position, finds strings and byte lists, shows file statistics and saves the\n\
screen as a BMP picture. Everything is drawn in software with built-in bitmap\n\
fonts; files are only ever read.")
# SPDX-License-Identifier: MIT, the text in LICENSE and in the installed copyright file.
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/quillark/quillark")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUILLARK_MAINTAINER})
# SDL is loaded at run time, so the shared-library scan cannot see it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, libpcre2-8-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity | kdialog, unifont")
include(CPack)
