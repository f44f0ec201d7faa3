#!/bin/sh
# Lists the tests the last ctest run in BUILD (default build) skipped, by
# reason: what was missing, and what is therefore not tested. Every kind of
# skip the suite makes is read: GoogleTest's GTEST_SKIP, a "SKIPPED: " line
# (the CMake notices, a missing browser), and Python unittest's skipTest,
# a whole test's or one case's of many.
set -eu
log="${1:-build}/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  function note(r, name) {
    count[r]++
    if (!(r in first)) { first[r] = name; order[++reasons] = r }
  }
  /^[0-9]+\/[0-9]+ Testing: / { sub(/^[0-9]+\/[0-9]+ Testing: /, ""); ctest = $0 }
  /: Skipped$/ { if ((getline reason) > 0) pending = reason; next }
  /^\[  SKIPPED \] / && pending != "" {
    name = $4; count[pending]++
    if (!(pending in first)) { first[pending] = name; order[++reasons] = pending }
    pending = ""
  }
  /^SKIPPED: / { note(substr($0, 10), ctest) }
  # Python unittest: test_x (__main__.Case.test_x) ... skipped, and the
  # reason in single quotes (\047).
  / \.\.\. skipped \047.*\047$/ {
    r = $0; sub(/^.* \.\.\. skipped \047/, "", r); sub(/\047$/, "", r); sub(/^SKIPPED: /, "", r)
    note(r, ctest)
  }
  END {
    if (reasons == 0) exit
    print "Skipped, and why:"
    for (i = 1; i <= reasons; i++) {
      r = order[i]
      more = count[r] > 1 ? sprintf(" and %d more", count[r] - 1) : ""
      printf "  %s%s: %s\n", first[r], more, r
    }
  }' "$log"
