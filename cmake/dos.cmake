# DIDI.COM and the DOS test helpers: the same core, compiled for the 8086 by
# Open Watcom's 16-bit C++ compiler and linked into .COM files with a startup
# of our own. Open Watcom is found through WATCOM, a cache or environment
# variable naming its root (the folder with binl64/ and h/); set in the
# environment, it wins over the cache at every configure. Without either,
# the copy beside the project is taken, as the DOS kernels are
# (../shared/toolchains/open-watcom).
set(watcom_doc "Root of an Open Watcom v2 installation, for DIDI.COM")
get_filename_component(watcom_beside "${PROJECT_SOURCE_DIR}/../shared/toolchains/open-watcom"
                       ABSOLUTE)
if(NOT EXISTS "${watcom_beside}/binl64/wpp" AND NOT EXISTS "${watcom_beside}/binl/wpp")
  set(watcom_beside "")
endif()
set(WATCOM "${watcom_beside}" CACHE PATH "${watcom_doc}")
if(NOT "$ENV{WATCOM}" STREQUAL "")
  set(WATCOM "$ENV{WATCOM}" CACHE PATH "${watcom_doc}" FORCE)
elseif(NOT WATCOM AND watcom_beside)
  set(WATCOM "${watcom_beside}" CACHE PATH "${watcom_doc}" FORCE)
endif()
find_program(DIDI_WPP wpp PATHS ${WATCOM}/binl64 ${WATCOM}/binl NO_DEFAULT_PATH)
find_program(DIDI_WASM wasm PATHS ${WATCOM}/binl64 ${WATCOM}/binl NO_DEFAULT_PATH)
find_program(DIDI_WLINK wlink PATHS ${WATCOM}/binl64 ${WATCOM}/binl NO_DEFAULT_PATH)
# Without it, the configure's list of what the tests need says so once (or,
# where no tests are built, the top-level file does).
if(NOT WATCOM OR NOT DIDI_WPP OR NOT DIDI_WASM OR NOT DIDI_WLINK)
  return()
endif()

set(DOS_DIR ${PROJECT_SOURCE_DIR}/platform/dos)
set(DOS_OUT ${PROJECT_BINARY_DIR}/dos)
# 8086 instructions, small model, no default libraries or stack checks,
# optimised for size, structures packed to the byte; every warning is an
# error. The 8086 reads a word at any address, and without -zp1 each
# module's constant arrays start on 16 bytes (DIDI.COM had 11 bytes of
# padding).
set(DOS_CXX_FLAGS -zq -0 -ms -bt=dos -zl -s -os -zp1 -w4 -we)
set(DOS_ASM_FLAGS -zq -0 -we)
# The core sees the contract and itself; the DOS platform also its own
# folder and what the platforms share; the test helpers their folder too.
set(DOS_CORE_INCLUDES ${DIDI_CORE_INCLUDES})
set(DOS_PLATFORM_INCLUDES platform/dos platform/shared ${DOS_CORE_INCLUDES})
set(DOS_HELPER_INCLUDES tests/dos ${DOS_PLATFORM_INCLUDES})
set(DOS_ENV ${CMAKE_COMMAND} -E env WATCOM=${WATCOM})

# The assembly's equates, made from machine.h, where the numbers are
# written once.
set(DOS_EQUATES_DIR ${DOS_OUT}/equates)
set(DOS_EQUATES ${DOS_EQUATES_DIR}/machine.inc)
file(MAKE_DIRECTORY ${DOS_EQUATES_DIR})
add_custom_command(OUTPUT ${DOS_EQUATES}
  COMMAND ${CMAKE_COMMAND} -DHEADER=${DOS_DIR}/machine.h -DOUT=${DOS_EQUATES}
          -P ${PROJECT_SOURCE_DIR}/cmake/dos_equates.cmake
  DEPENDS ${DOS_DIR}/machine.h ${PROJECT_SOURCE_DIR}/cmake/dos_equates.cmake
  COMMENT "The DOS equates from machine.h" VERBATIM)

# Compiles one source for DOS with the folders in the list includes_var
# names; the object's path is appended to out_var.
function(didi_dos_object source includes_var out_var)
  get_filename_component(name ${source} NAME_WE)
  get_filename_component(ext ${source} EXT)
  set(object ${DOS_OUT}/obj/${name}.obj)
  if(ext STREQUAL ".asm")
    add_custom_command(OUTPUT ${object}
      COMMAND ${DOS_ENV} ${DIDI_WASM} ${DOS_ASM_FLAGS} -i=${DOS_EQUATES_DIR} -fo=${object}
              ${source}
      DEPENDS ${source} ${DOS_EQUATES} VERBATIM)
  else()
    set(includes ${${includes_var}})
    list(TRANSFORM includes PREPEND -i=${PROJECT_SOURCE_DIR}/)
    list(APPEND includes -i=${WATCOM}/h)
    add_custom_command(OUTPUT ${object}
      COMMAND ${DOS_ENV} ${DIDI_WPP} ${DOS_CXX_FLAGS} ${includes} -ad=${object}.d
              -fo=${object} ${source}
      COMMAND ${CMAKE_COMMAND} -DDEPFILE=${object}.d -DSOURCE=${source}
              -P ${PROJECT_SOURCE_DIR}/cmake/depfile_source.cmake
      DEPENDS ${source} DEPFILE ${object}.d VERBATIM)
  endif()
  set(${out_var} ${${out_var}} ${object} PARENT_SCOPE)
endfunction()

# What every program is linked with, compiled once: the startup, and the DOS
# calls that are functions rather than inline code.
set(DOS_START "")
didi_dos_object(${DOS_DIR}/start.asm DOS_PLATFORM_INCLUDES DOS_START)
set(DOS_SHARED "")
didi_dos_object(${DOS_DIR}/dos.cpp DOS_PLATFORM_INCLUDES DOS_SHARED)
add_custom_target(dos_common DEPENDS ${DOS_START} ${DOS_SHARED})

# Links build/dos/FILE from sources, the startup first, with a map beside it;
# the link fails when the program outgrows limit bytes. Sources of the core
# are compiled with its folders alone, the others with those includes_var
# names.
function(didi_dos_program file limit includes_var)
  set(objects ${DOS_START} ${DOS_SHARED})
  foreach(source ${ARGN})
    if(source IN_LIST DIDI_CORE_SOURCES)
      didi_dos_object(${PROJECT_SOURCE_DIR}/${source} DOS_CORE_INCLUDES objects)
    else()
      didi_dos_object(${PROJECT_SOURCE_DIR}/${source} ${includes_var} objects)
    endif()
  endforeach()
  string(REPLACE ";" "," object_list "${objects}")
  get_filename_component(base ${file} NAME_WE)
  set(output ${DOS_OUT}/${file})
  add_custom_command(OUTPUT ${output}
    COMMAND ${DOS_ENV} ${DIDI_WLINK} option quiet format dos com name ${output}
            option map=${DOS_OUT}/${base}.map file ${object_list}
            library ${WATCOM}/lib286/dos/clibs.lib
    COMMAND ${CMAKE_COMMAND} -DFILE=${output} -DLIMIT=${limit}
            -P ${PROJECT_SOURCE_DIR}/cmake/size_limit.cmake
    DEPENDS ${objects} VERBATIM)
  string(MAKE_C_IDENTIFIER ${file} target)
  add_custom_target(${target} ALL DEPENDS ${output})
  add_dependencies(${target} dos_common)
endfunction()

file(MAKE_DIRECTORY ${DOS_OUT}/obj)

# DIDI.COM's sources after the startup and dos.cpp, in the order they are
# linked (the package's makefile links them so too).
set(DIDI_COM_SOURCES ${DIDI_CORE_SOURCES} ${DIDI_SHARED_SOURCES} platform/dos/console.cpp
    platform/dos/farmem.cpp platform/dos/scan.asm platform/dos/main.cpp)
set(DIDI_COM_HEADERS ${DIDI_CORE_HEADERS} ${DIDI_SHARED_HEADERS} platform/dos/dos.h
    platform/dos/host.h platform/dos/machine.h platform/dos/ownmem.h)
didi_dos_program(DIDI.COM 4096 DOS_PLATFORM_INCLUDES ${DIDI_COM_SOURCES})
didi_dos_program(LOADMEM.COM 1024 DOS_HELPER_INCLUDES tests/dos/loadmem.cpp)
didi_dos_program(DUMPMEM.COM 1024 DOS_HELPER_INCLUDES tests/dos/dumpmem.cpp)
didi_dos_program(KEYS.COM 1024 DOS_HELPER_INCLUDES tests/dos/keys.cpp)
didi_dos_program(WAITKEY.COM 1024 DOS_HELPER_INCLUDES tests/dos/waitkey.cpp)
didi_dos_program(TESTRUN.COM 4096 DOS_HELPER_INCLUDES tests/dos/testrun.cpp tests/dos/exec.asm)

set(DIDI_DOS_BUILT ON)
include(${PROJECT_SOURCE_DIR}/cmake/dos_package.cmake)
