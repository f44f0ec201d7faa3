# cmake -DFILE=path -DLIMIT=bytes -P size_limit.cmake: fails when FILE is
# larger than LIMIT bytes, and removes it so that the next build tries again.
file(SIZE ${FILE} size)
if(size GREATER LIMIT)
  file(REMOVE ${FILE})
  message(FATAL_ERROR "${FILE} is ${size} bytes, more than its limit of ${LIMIT}")
endif()
