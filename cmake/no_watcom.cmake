# The test that stands for DIDI.COM's when Open Watcom was not found: a skip
# with a notice, or a failure under CI (CI=true).
if("$ENV{CI}" STREQUAL "true")
  message(FATAL_ERROR "Open Watcom is missing under CI: DIDI.COM was not built")
endif()
message("SKIPPED: Open Watcom not found (set WATCOM to its root): DIDI.COM is not built or tested")
