# Makes build/dos/makefile, the source package's makefile for wmake, from
# DIDI.COM's list of sources and the flags the build compiles them with.

# Joins the words of a list, separated by sep, into lines that leave room
# for a macro's name before the first (78 columns in all), each but the last
# ended by wmake's continuation, " &".
function(didi_make_lines out_var sep)
  set(text "")
  set(line "")
  foreach(word ${ARGN})
    if(line STREQUAL "")
      set(line "${word}")
    else()
      string(LENGTH "${line}${sep}${word} &" length)
      if(length GREATER 60)
        string(STRIP "${line}${sep}" ended)
        string(APPEND text "${ended} &\n  ")
        set(line "${word}")
      else()
        set(line "${line}${sep}${word}")
      endif()
    endif()
  endforeach()
  set(${out_var} "${text}${line}" PARENT_SCOPE)
endfunction()

# The -i= options for the folders a list names, and Open Watcom's headers.
function(didi_make_includes out_var)
  set(options ${ARGN})
  list(TRANSFORM options PREPEND -i=)
  didi_make_lines(options " " ${options} "-i=$(%WATCOM)/h")
  set(${out_var} "${options}" PARENT_SCOPE)
endfunction()

didi_make_lines(make_cxx_flags " " ${DOS_CXX_FLAGS})
didi_make_includes(make_core_includes ${DOS_CORE_INCLUDES})
didi_make_includes(make_dos_includes ${DOS_PLATFORM_INCLUDES})
string(REPLACE ";" " " make_asm_flags "${DOS_ASM_FLAGS};-i=platform/dos")

set(objects "")
set(make_rules "")
foreach(source platform/dos/start.asm platform/dos/dos.cpp ${DIDI_COM_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  get_filename_component(ext ${source} EXT)
  list(APPEND objects ${name}.obj)
  if(ext STREQUAL ".asm")
    string(APPEND make_rules "${name}.obj: ${source} platform/dos/machine.inc\n"
                             "  wasm $(AFLAGS) -fo=$@ ${source}\n")
  else()
    if(source IN_LIST DIDI_CORE_SOURCES)
      set(includes "$(CORE_INCLUDES)")
    else()
      set(includes "$(DOS_INCLUDES)")
    endif()
    string(APPEND make_rules "${name}.obj: ${source}\n"
                             "  wpp $(CXXFLAGS) ${includes} -fo=$@ ${source}\n")
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" make_rules "${make_rules}")
didi_make_lines(make_objects " " ${objects})
didi_make_lines(make_linked "," ${objects})
configure_file(${PROJECT_SOURCE_DIR}/packaging/dos/makefile.in ${DOS_OUT}/makefile @ONLY)
