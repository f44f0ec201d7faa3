# The release's time, SOURCE_DATE_EPOCH as Debian takes it: the date of the
# Debian changelog's latest entry. Every time inside a package is this one.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog trailer REGEX "^ -- .*  "
     LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*  " "" changelog_date "${trailer}")
execute_process(COMMAND date -u -d "${changelog_date}" +%s OUTPUT_VARIABLE DIDI_SOURCE_DATE_EPOCH
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE no_date)
if(no_date OR NOT DIDI_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "cannot read the date of packaging/debian/changelog: '${changelog_date}'")
endif()
