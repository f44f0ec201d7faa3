# cmake -DOUT=archive -DDIR=folder "-DFILES=a|b" -DEPOCH=seconds [-DZIP=zip]
#       -P zip.cmake
# Zips FILES, paths relative to DIR, in the order given, into OUT so that two
# builds anywhere give the same bytes: each file gets mode 644 and the time
# EPOCH first (on a copy), and Info-ZIP writes the times as UTC and no extra attributes
# (-X: no owner, no Unix times) and no folder entries (-D). Without ZIP,
# CMake's own zip writer does it, which records the files' access and change
# times as well: the same files, not the same bytes.
string(REPLACE "|" ";" FILES "${FILES}")
# The files' times are set on copies, so that the build's own files keep
# theirs (and are not made again each build).
set(stage ${OUT}.files)
file(REMOVE_RECURSE ${stage})
file(REMOVE ${OUT})
foreach(name ${FILES})
  get_filename_component(folder ${stage}/${name} DIRECTORY)
  file(COPY ${DIR}/${name} DESTINATION ${folder}
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND touch -d @${EPOCH} ${stage}/${name} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot set the time of ${stage}/${name}")
  endif()
endforeach()
if(ZIP)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -q -X -D ${OUT} ${FILES}
                  WORKING_DIRECTORY ${stage} RESULT_VARIABLE failed)
else()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT} --format=zip ${FILES}
                  WORKING_DIRECTORY ${stage} RESULT_VARIABLE failed)
endif()
file(REMOVE_RECURSE ${stage})
if(failed)
  message(FATAL_ERROR "cannot make ${OUT}")
endif()
