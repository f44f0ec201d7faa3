# cmake -DROOT=dir -DFILES=a|b -DFOLDERS=c|d -DSTAMP=file -P core_includes.cmake:
# fails when a file of the core includes anything but a header of the
# core's own folders (by its bare name, as the include path finds it) or
# <stdint.h>, the one part of the standard library it uses.
string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" folders "${FOLDERS}")

# What is wrong with an #include line, in why_var; empty if nothing.
function(include_fault line why_var)
  set(why "")
  if(line MATCHES "<([^>]*)>" AND NOT CMAKE_MATCH_1 STREQUAL "stdint.h")
    set(why "<${CMAKE_MATCH_1}> is not the core's")
  elseif(line MATCHES "\"([^\"]*)\"")
    set(header ${CMAKE_MATCH_1})
    set(why "\"${header}\" is in none of the core's folders")
    foreach(folder ${folders})
      if(NOT header MATCHES "/" AND EXISTS ${ROOT}/${folder}/${header})
        set(why "")
      endif()
    endforeach()
  endif()
  set(${why_var} "${why}" PARENT_SCOPE)
endfunction()

set(faults "")
foreach(file ${files})
  file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${includes})
    include_fault("${line}" why)
    if(why)
      list(APPEND faults "${file}: ${why}")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " faults)
  message(FATAL_ERROR "The core includes what is not its own:\n  ${faults}")
endif()
file(TOUCH ${STAMP})
