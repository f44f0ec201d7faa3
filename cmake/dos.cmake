# DIDI.COM and the DOS test helpers: the same core, compiled for real mode by
# g++ -m16 (386 instructions in real mode) and linked into flat .COM files.
include(CheckCXXSourceCompiles)

set(DOS_FLAGS -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti
    -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -fno-pic
    -fno-pie -fcf-protection=none -fno-threadsafe-statics -mpreferred-stack-boundary=2
    -ffunction-sections -fdata-sections ${DIDI_WARNINGS})
set(DOS_DIR ${PROJECT_SOURCE_DIR}/platform/dos)

set(CMAKE_REQUIRED_FLAGS "-m16 -ffreestanding -nostdlib -fcf-protection=none")
check_cxx_source_compiles("extern \"C\" void _start() { __asm__(\"int $0x21\"); }"
                          DIDI_HAVE_M16)
unset(CMAKE_REQUIRED_FLAGS)
if(NOT DIDI_HAVE_M16)
  message(STATUS "The compiler cannot build for real mode: DIDI.COM is not built")
  return()
endif()

# Objects compiled for DOS; the build type's flags are left out.
function(didi_dos_objects name)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PRIVATE ${DOS_DIR} ${PROJECT_SOURCE_DIR}/platform
                             ${PROJECT_SOURCE_DIR}/driver ${PROJECT_SOURCE_DIR}/input
                             ${PROJECT_SOURCE_DIR}/memfile)
  target_compile_options(${name} PRIVATE ${DOS_FLAGS})
  set_target_properties(${name} PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF)
endfunction()

# Links objects into build/dos/NAME, failing when it outgrows limit bytes.
function(didi_dos_program file objects limit)
  set(output ${PROJECT_BINARY_DIR}/dos/${file})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/dos
    COMMAND ${CMAKE_LINKER} -m elf_i386 -nostdlib --gc-sections --oformat binary
            --defsym DIDI_COM_LIMIT=${limit} -T ${DOS_DIR}/com.ld -o ${output}
            $<TARGET_OBJECTS:${objects}>
    DEPENDS ${objects} $<TARGET_OBJECTS:${objects}> ${DOS_DIR}/com.ld
    COMMAND_EXPAND_LISTS VERBATIM)
  string(MAKE_C_IDENTIFIER ${file} target)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

set(DOS_RUNTIME ${DOS_DIR}/startup.cpp ${DOS_DIR}/libc.cpp)

didi_dos_objects(didi_dos
  driver/zudovor.cpp input/get_str.cpp memfile/didi.cpp platform/text.cpp
  ${DOS_DIR}/console.cpp ${DOS_DIR}/memory_window.cpp ${DOS_DIR}/main.cpp ${DOS_RUNTIME})
didi_dos_program(DIDI.COM didi_dos 8192)

didi_dos_objects(loadmem_dos tools/dos/loadmem.cpp ${DOS_RUNTIME})
didi_dos_program(LOADMEM.COM loadmem_dos 4096)
didi_dos_objects(dumpmem_dos tools/dos/dumpmem.cpp ${DOS_RUNTIME})
didi_dos_program(DUMPMEM.COM dumpmem_dos 4096)

didi_dos_objects(keys_dos tools/dos/keys.cpp ${DOS_RUNTIME})
didi_dos_program(KEYS.COM keys_dos 4096)

set(DIDI_DOS_BUILT ON)
