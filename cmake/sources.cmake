# The core's sources, the one list every build takes them from: Linux's
# libraries, DIDI.COM and its source package (whose makefile is made from
# it), and the page's module. The core is plain C++98 without the standard
# library; it includes nothing but the contract and itself, and is compiled
# with those folders alone on its include path, so that a platform's header
# included there fails the build.
set(DIDI_LOCATOR_SOURCES memfile/didi.cpp)
set(DIDI_DIALOGUE_SOURCES driver/zudovor.cpp input/get_str.cpp)
set(DIDI_CORE_SOURCES ${DIDI_DIALOGUE_SOURCES} ${DIDI_LOCATOR_SOURCES})
set(DIDI_CORE_HEADERS contract/address.h contract/console.h contract/memwin.h
    driver/zudovor.h input/get_str.h input/keys.h memfile/didi.h memfile/format.h)
set(DIDI_CORE_INCLUDES contract driver input memfile)

# What every platform's console shares: text output on top of write_out, and
# the PC's key codes, its own letters for the digit keys' among them; the Alt
# keys' letters where the keys come as names (DOS's BIOS gives them as scan
# codes the editor knows).
set(DIDI_SHARED_SOURCES platform/shared/text.cpp platform/shared/pc_keys.cpp)
set(DIDI_SHARED_ALT_SOURCES platform/shared/pc_alt_keys.cpp)
set(DIDI_SHARED_HEADERS platform/shared/commit.h platform/shared/pc_keys.h)
