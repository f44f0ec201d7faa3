# Compresses IN into OUT as Debian wants it: the best compression, and no
# name or time in the header, so that the same input gives the same bytes.
# With FROM and TO, the text FROM in IN becomes TO first (a path that
# depends on the install prefix).
find_program(GZIP gzip REQUIRED)
set(source ${IN})
if(DEFINED FROM)
  file(READ ${IN} text)
  string(REPLACE "${FROM}" "${TO}" text "${text}")
  set(source ${OUT}.in)
  file(WRITE ${source} "${text}")
endif()
execute_process(COMMAND ${GZIP} -9 -n -c ${source} OUTPUT_FILE ${OUT} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${IN} failed")
endif()
