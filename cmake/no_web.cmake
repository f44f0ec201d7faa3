# The test that stands for the web page's when its toolchain was not found:
# a skip with a notice, or a failure under CI (CI=true).
if("$ENV{CI}" STREQUAL "true")
  message(FATAL_ERROR "the web page's toolchain is missing under CI: apt-get install ${MISSING}")
endif()
message("SKIPPED: the web page is not built or tested: apt-get install ${MISSING}")
