# The DOS package, in the FreeDOS layout with 8.3 names: build/didi-VERSION-
# dos.zip with APPINFO/DIDI.LSM, BIN/DIDI.COM, DOC/DIDI/DIDI.TXT and
# DOC/DIDI/LICENSE.TXT, the texts as DOS text. Made with every build, so that
# the tests can install it and the package target finds it.
set(DOS_PACKAGE_DIR ${DOS_OUT}/package)
set(DOS_PACKAGE ${PROJECT_BINARY_DIR}/didi-${PROJECT_VERSION}-dos.zip)
set(DOS_SOURCES ${PROJECT_SOURCE_DIR}/packaging/dos)
file(MAKE_DIRECTORY ${DOS_PACKAGE_DIR}/APPINFO ${DOS_PACKAGE_DIR}/BIN ${DOS_PACKAGE_DIR}/DOC/DIDI)
configure_file(${DOS_SOURCES}/DIDI.LSM.in ${DOS_OUT}/DIDI.LSM @ONLY)

# Writes a DOS text file of the package from inputs.
function(didi_dos_text output)
  set(inputs ${ARGN})
  string(REPLACE ";" "|" input_list "${inputs}")
  add_custom_command(OUTPUT ${DOS_PACKAGE_DIR}/${output}
    COMMAND ${CMAKE_COMMAND} "-DINPUTS=${input_list}" -DOUT=${DOS_PACKAGE_DIR}/${output}
            -P ${PROJECT_SOURCE_DIR}/cmake/dos_text.cmake
    DEPENDS ${inputs} ${PROJECT_SOURCE_DIR}/cmake/dos_text.cmake VERBATIM)
endfunction()

didi_dos_text(APPINFO/DIDI.LSM ${DOS_OUT}/DIDI.LSM)
didi_dos_text(DOC/DIDI/DIDI.TXT ${DOS_SOURCES}/DIDI.TXT)
didi_dos_text(DOC/DIDI/LICENSE.TXT ${PROJECT_SOURCE_DIR}/LICENSE ${DOS_SOURCES}/OPENWATCOM.TXT)
add_custom_command(OUTPUT ${DOS_PACKAGE_DIR}/BIN/DIDI.COM
  COMMAND ${CMAKE_COMMAND} -E copy ${DOS_OUT}/DIDI.COM ${DOS_PACKAGE_DIR}/BIN/DIDI.COM
  DEPENDS ${DOS_OUT}/DIDI.COM VERBATIM)

set(DOS_PACKAGE_FILES APPINFO/DIDI.LSM BIN/DIDI.COM DOC/DIDI/DIDI.TXT DOC/DIDI/LICENSE.TXT)
list(TRANSFORM DOS_PACKAGE_FILES PREPEND ${DOS_PACKAGE_DIR}/ OUTPUT_VARIABLE dos_package_paths)
add_custom_command(OUTPUT ${DOS_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -E remove -f ${DOS_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${DOS_PACKAGE} --format=zip --mtime=${DIDI_RELEASE_DATE}
          ${DOS_PACKAGE_FILES}
  WORKING_DIRECTORY ${DOS_PACKAGE_DIR}
  DEPENDS ${dos_package_paths} VERBATIM)
add_custom_target(dos_package ALL DEPENDS ${DOS_PACKAGE})
add_dependencies(dos_package DIDI_COM)
