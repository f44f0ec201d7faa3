# The DOS package, as FreeDOS's package tools take one: build/DIDI.ZIP, named
# by its package id, with 8.3 names: APPINFO/DIDI.LSM, BIN/DIDI.COM,
# DOC/DIDI/DIDI.TXT and DOC/DIDI/LICENSE.TXT (the texts as DOS text), and the
# sources DIDI.COM is built from, with the licence and how to build them, in
# SOURCE/DIDI/SOURCES.ZIP. Made with every build, so that the tests can
# install it and the package target finds it; the same bytes every time.
set(DOS_PACKAGE_DIR ${DOS_OUT}/package)
set(DOS_PACKAGE ${PROJECT_BINARY_DIR}/DIDI.ZIP)
set(DOS_SOURCES_DIR ${DOS_OUT}/sources)
set(DOS_SOURCES ${PROJECT_SOURCE_DIR}/packaging/dos)
file(MAKE_DIRECTORY ${DOS_PACKAGE_DIR}/APPINFO ${DOS_PACKAGE_DIR}/BIN ${DOS_PACKAGE_DIR}/DOC/DIDI
     ${DOS_PACKAGE_DIR}/SOURCE/DIDI ${DOS_SOURCES_DIR})
configure_file(${DOS_SOURCES}/DIDI.LSM.in ${DOS_OUT}/DIDI.LSM @ONLY)
find_program(DIDI_ZIP zip)
if(NOT DIDI_ZIP)
  message(STATUS "zip not found (Debian's zip): the DOS package is made by CMake's own zip "
                 "writer, and is not the same bytes from one build to the next")
endif()

# Writes a DOS text file into folder from inputs.
function(didi_dos_text folder output)
  set(inputs ${ARGN})
  string(REPLACE ";" "|" input_list "${inputs}")
  add_custom_command(OUTPUT ${folder}/${output}
    COMMAND ${CMAKE_COMMAND} "-DINPUTS=${input_list}" -DOUT=${folder}/${output}
            -P ${PROJECT_SOURCE_DIR}/cmake/dos_text.cmake
    DEPENDS ${inputs} ${PROJECT_SOURCE_DIR}/cmake/dos_text.cmake VERBATIM)
endfunction()

# Zips files (relative to folder) into archive.
function(didi_zip archive folder)
  set(files ${ARGN})
  list(TRANSFORM files PREPEND ${folder}/ OUTPUT_VARIABLE paths)
  string(REPLACE ";" "|" file_list "${files}")
  add_custom_command(OUTPUT ${archive}
    COMMAND ${CMAKE_COMMAND} -DOUT=${archive} -DDIR=${folder} "-DFILES=${file_list}"
            -DEPOCH=${DIDI_SOURCE_DATE_EPOCH} -DZIP=${DIDI_ZIP}
            -P ${PROJECT_SOURCE_DIR}/cmake/zip.cmake
    DEPENDS ${paths} ${PROJECT_SOURCE_DIR}/cmake/zip.cmake VERBATIM)
endfunction()

# The sources: what DIDI.COM is compiled from, as they stand in the tree,
# and a makefile for Open Watcom's wmake, made from the build's own lists
# and flags, that builds the same bytes from them.
set(DIDI_COM_FILES platform/dos/start.asm platform/dos/dos.cpp ${DIDI_COM_SOURCES}
    ${DIDI_COM_HEADERS})
include(${PROJECT_SOURCE_DIR}/cmake/dos_makefile.cmake)
set(source_copies "")
foreach(source ${DIDI_COM_FILES})
  add_custom_command(OUTPUT ${DOS_SOURCES_DIR}/${source}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${DOS_SOURCES_DIR}/${source}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND source_copies ${DOS_SOURCES_DIR}/${source})
endforeach()
# The equates the build made, beside the header they are made from: wmake
# takes them as they are.
add_custom_command(OUTPUT ${DOS_SOURCES_DIR}/platform/dos/machine.inc
  COMMAND ${CMAKE_COMMAND} -E copy ${DOS_EQUATES} ${DOS_SOURCES_DIR}/platform/dos/machine.inc
  DEPENDS ${DOS_EQUATES} VERBATIM)
didi_dos_text(${DOS_SOURCES_DIR} BUILD.TXT ${DOS_SOURCES}/BUILD.TXT)
didi_dos_text(${DOS_SOURCES_DIR} LICENSE.TXT ${PROJECT_SOURCE_DIR}/LICENSE)
didi_dos_text(${DOS_SOURCES_DIR} makefile ${DOS_OUT}/makefile)
set(DOS_SOURCES_ZIPPED BUILD.TXT LICENSE.TXT makefile ${DIDI_COM_FILES} platform/dos/machine.inc)
didi_zip(${DOS_PACKAGE_DIR}/SOURCE/DIDI/SOURCES.ZIP ${DOS_SOURCES_DIR} ${DOS_SOURCES_ZIPPED})

didi_dos_text(${DOS_PACKAGE_DIR} APPINFO/DIDI.LSM ${DOS_OUT}/DIDI.LSM)
didi_dos_text(${DOS_PACKAGE_DIR} DOC/DIDI/DIDI.TXT ${DOS_SOURCES}/DIDI.TXT)
didi_dos_text(${DOS_PACKAGE_DIR} DOC/DIDI/LICENSE.TXT ${PROJECT_SOURCE_DIR}/LICENSE
              ${DOS_SOURCES}/OPENWATCOM.TXT)
add_custom_command(OUTPUT ${DOS_PACKAGE_DIR}/BIN/DIDI.COM
  COMMAND ${CMAKE_COMMAND} -E copy ${DOS_OUT}/DIDI.COM ${DOS_PACKAGE_DIR}/BIN/DIDI.COM
  DEPENDS ${DOS_OUT}/DIDI.COM VERBATIM)

didi_zip(${DOS_PACKAGE} ${DOS_PACKAGE_DIR} APPINFO/DIDI.LSM BIN/DIDI.COM DOC/DIDI/DIDI.TXT
         DOC/DIDI/LICENSE.TXT SOURCE/DIDI/SOURCES.ZIP)
add_custom_target(dos_package ALL DEPENDS ${DOS_PACKAGE})
add_dependencies(dos_package DIDI_COM)
