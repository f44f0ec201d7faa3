# The web page: the core compiled to WebAssembly by clang, without a C
# library, on the page's console and memory window (platform/web); the map
# of the scan window from didi-image's listing code, with the C++ library
# for wasm32 (Debian's wasi-libc and libc++-14-dev-wasm32); both embedded,
# with the demo image, in one HTML file that works opened from disk.
find_program(DIDI_WASM_CLANG NAMES clang++-14 clang++)
find_program(DIDI_WASM_LD wasm-ld)
find_program(DIDI_WASM_OPT wasm-opt)
find_package(Python3 COMPONENTS Interpreter QUIET)

set(DIDI_WEB_BUILT OFF)
set(DIDI_WEB_MISSING "")
foreach(part DIDI_WASM_CLANG:clang DIDI_WASM_LD:lld DIDI_WASM_OPT:binaryen)
  string(REPLACE ":" ";" part ${part})
  list(GET part 0 variable)
  list(GET part 1 package)
  if(NOT ${variable})
    list(APPEND DIDI_WEB_MISSING ${package})
  endif()
endforeach()
if(NOT Python3_Interpreter_FOUND)
  list(APPEND DIDI_WEB_MISSING python3)
endif()

# The map's module needs the C++ library for wasm32: tried once.
if(DIDI_WASM_CLANG AND DIDI_WASM_LD)
  set(probe ${PROJECT_BINARY_DIR}/web/probe)
  file(MAKE_DIRECTORY ${probe})
  file(WRITE ${probe}/probe.cpp "#include <vector>\nint main() { return std::vector<int>(1)[0]; }\n")
  execute_process(COMMAND ${DIDI_WASM_CLANG} --target=wasm32-wasi -std=c++20 -fno-exceptions
                          ${probe}/probe.cpp -o ${probe}/probe.wasm
                  RESULT_VARIABLE no_wasi OUTPUT_QUIET ERROR_QUIET)
  if(NOT no_wasi EQUAL 0)
    list(APPEND DIDI_WEB_MISSING wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32
         libclang-rt-14-dev-wasm32)
  endif()
endif()
if(DIDI_WEB_MISSING)
  string(REPLACE ";" " " DIDI_WEB_MISSING "${DIDI_WEB_MISSING}")
  message(STATUS "The web page is not built: apt-get install ${DIDI_WEB_MISSING}")
  return()
endif()
set(DIDI_WEB_BUILT ON)

set(WEB_DIR ${PROJECT_SOURCE_DIR}/platform/web)
set(WEB_OUT ${PROJECT_BINARY_DIR}/web)
set(DIDI_WEB_PAGE ${WEB_OUT}/didi.html)
set(web_flags -std=c++20 -Os -fno-exceptions -fno-rtti ${DIDI_WARNINGS})

# The dialogue: the core as every platform builds it, on platform/web, with
# Asyncify on the key wait alone, so that the page can wait for a key.
set(dialogue_sources ${DIDI_CORE_SOURCES} ${DIDI_SHARED_SOURCES} ${DIDI_SHARED_ALT_SOURCES}
    platform/web/console.cpp platform/web/memory.cpp
    platform/web/page_keys.cpp platform/web/entry.cpp)
list(TRANSFORM dialogue_sources PREPEND ${PROJECT_SOURCE_DIR}/)
set(dialogue_includes platform/web platform/headless platform/shared ${DIDI_CORE_INCLUDES})
list(TRANSFORM dialogue_includes PREPEND -I${PROJECT_SOURCE_DIR}/)
add_custom_command(OUTPUT ${WEB_OUT}/didi.wasm
  COMMAND ${DIDI_WASM_CLANG} --target=wasm32 -nostdlib ${web_flags} ${dialogue_includes}
          ${dialogue_sources} -Wl,--no-entry -Wl,--gc-sections -Wl,--strip-all
          -Wl,-z,stack-size=8192 -o ${WEB_OUT}/didi-plain.wasm
  COMMAND ${DIDI_WASM_OPT} --asyncify --pass-arg=asyncify-imports@page.wait_key -Oz
          ${WEB_OUT}/didi-plain.wasm -o ${WEB_OUT}/didi.wasm
  DEPENDS ${dialogue_sources} ${WEB_DIR}/page.h ${WEB_DIR}/page_view.h ${WEB_DIR}/page_keys.h
          ${WEB_DIR}/to_page.h
  COMMENT "The dialogue's WebAssembly module" VERBATIM)

# The map: didi-image's listing and didi's locator, on the headless
# platform that didi-image runs the locator on.
set(map_sources platform/web/listing.cpp lib/image/layout.cpp platform/headless/locate.cpp
    platform/headless/captured_console.cpp platform/headless/memory_view.cpp
    platform/headless/view_scan.cpp ${DIDI_LOCATOR_SOURCES} platform/shared/text.cpp)
list(TRANSFORM map_sources PREPEND ${PROJECT_SOURCE_DIR}/)
set(map_includes platform/headless lib/image platform/shared ${DIDI_CORE_INCLUDES})
list(TRANSFORM map_includes PREPEND -I${PROJECT_SOURCE_DIR}/)
add_custom_command(OUTPUT ${WEB_OUT}/map.wasm
  COMMAND ${DIDI_WASM_CLANG} --target=wasm32-wasi -mexec-model=reactor ${web_flags}
          ${map_includes} ${map_sources} -Wl,--gc-sections -Wl,--strip-all
          -o ${WEB_OUT}/map-plain.wasm
  COMMAND ${DIDI_WASM_OPT} -Oz ${WEB_OUT}/map-plain.wasm -o ${WEB_OUT}/map.wasm
  DEPENDS ${map_sources} ${WEB_DIR}/to_page.h COMMENT "The map's WebAssembly module" VERBATIM)

add_custom_command(OUTPUT ${WEB_OUT}/demo.img
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/make_demo_image.sh $<TARGET_FILE:didi-image>
          ${WEB_OUT}/demo.img
  DEPENDS didi-image ${PROJECT_SOURCE_DIR}/scripts/make_demo_image.sh VERBATIM)

# The script's parts, in the order didi.html names them, which make_page.py
# follows.
set(page_scripts page screen runs image keys requests map start)
list(TRANSFORM page_scripts PREPEND ${WEB_DIR}/page/)
list(TRANSFORM page_scripts APPEND .js)
set(page_sources ${WEB_DIR}/page/didi.html ${WEB_DIR}/page/didi.css ${page_scripts})
add_custom_command(OUTPUT ${DIDI_WEB_PAGE}
  COMMAND ${Python3_EXECUTABLE} ${WEB_DIR}/make_page.py --page ${WEB_DIR}/page/didi.html
          --dialogue ${WEB_OUT}/didi.wasm --map ${WEB_OUT}/map.wasm --demo ${WEB_OUT}/demo.img
          --output ${DIDI_WEB_PAGE}
  DEPENDS ${page_sources} ${WEB_DIR}/make_page.py ${WEB_OUT}/didi.wasm ${WEB_OUT}/map.wasm
          ${WEB_OUT}/demo.img
  COMMENT "The web page, one file" VERBATIM)
add_custom_target(web_page ALL DEPENDS ${DIDI_WEB_PAGE})

install(FILES ${DIDI_WEB_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/didi COMPONENT programs)
