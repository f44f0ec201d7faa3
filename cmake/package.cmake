# What `cmake --install` puts under the prefix, and the packages that
# `cmake --build build --target package` makes of it: a Debian package and a
# .tar.gz of the same tree but the Debian-only files (the DOS package is made
# by cmake/dos_package.cmake). Both build the same bytes every time, anywhere:
# every time in them is the Debian changelog's (SOURCE_DATE_EPOCH, as Debian
# does), files go in a fixed order with root's owner, gzip writes no name or
# time, and no build path is inside a file.
set(DIDI_MAINTAINER "the didi authors <didi@packages.invalid>" CACHE STRING
    "Maintainer named in the Debian package")
set(DIDI_DEBIAN ${PROJECT_SOURCE_DIR}/packaging/debian)

set(DIDI_GZIPPED ${PROJECT_BINARY_DIR}/gzipped)
file(MAKE_DIRECTORY ${DIDI_GZIPPED})

# Man pages and the changelog are installed gzipped, as Debian wants them.
set(gzipped "")
foreach(source man/didi.1 man/didi-image.1 packaging/debian/changelog)
  get_filename_component(name ${source} NAME)
  set(output ${DIDI_GZIPPED}/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/${source} -DOUT=${output}
            -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND gzipped ${output})
endforeach()
add_custom_target(gzipped_docs ALL DEPENDS ${gzipped})

install(TARGETS didi didi-image RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
# didi(1) names the web page where it is installed: made again under the
# prefix the install has (the packages' /usr, or cmake --install's).
install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\"
  -DIN=${PROJECT_SOURCE_DIR}/man/didi.1 -DOUT=${DIDI_GZIPPED}/didi.1.gz
  -DFROM=/usr/share/didi/didi.html
  \"-DTO=\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/didi/didi.html\"
  -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake)" COMPONENT programs)
install(FILES ${DIDI_GZIPPED}/didi.1.gz ${DIDI_GZIPPED}/didi-image.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
install(FILES ${DIDI_DEBIAN}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
# Where bash-completion looks for a command's completion: a file named after
# the command (pkg-config --variable=completionsdir bash-completion).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/bash-completion/didi
              ${PROJECT_SOURCE_DIR}/packaging/bash-completion/didi-image
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT programs)
# Debian's alone: only the .deb takes them, not cmake --install nor the
# .tar.gz.
install(FILES ${DIDI_GZIPPED}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian
        EXCLUDE_FROM_ALL)
install(FILES ${DIDI_DEBIAN}/didi.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME didi COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME didi)
set(CPACK_PACKAGE_VENDOR "the didi authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "saves an example string into a BASIC memory file")
set(CPACK_PACKAGE_DESCRIPTION
    "didi finds a memory file that a handheld machine's BASIC system keeps in
conventional memory, checks it, shows the segment:offset of its data area
and saves an example string there, typed on the machine's keypad editor.
On Linux a terminal stands in for the keypad and a memory image file for
real-mode memory; didi-image makes and reads such images.")
set(CPACK_PACKAGE_CONTACT "${DIDI_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Both packages install under /usr into a staging DESTDIR, so that what is
# made at install time (didi(1)'s path of the web page) sees the prefix the
# package has, not the .tar.gz's staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_FILE_NAME didi-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DIDI_MAINTAINER}")
# didi is static; didi-image's libraries are found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Each generator's own settings, read when cpack runs.
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack_generators.cmake.in
               ${PROJECT_BINARY_DIR}/cpack_generators.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_generators.cmake)
include(CPack)
