#!/bin/sh
# Lists the tests the last ctest run in BUILD (default build) skipped, by
# reason: what was missing, and what is therefore not tested.
set -eu
log="${1:-build}/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Testing: / { sub(/^[0-9]+\/[0-9]+ Testing: /, ""); ctest = $0 }
  /: Skipped$/ { if ((getline reason) > 0) pending = reason; next }
  /^\[  SKIPPED \] / && pending != "" {
    name = $4; count[pending]++
    if (!(pending in first)) { first[pending] = name; order[++reasons] = pending }
    pending = ""
  }
  /^SKIPPED: / { r = substr($0, 10); count[r]++; if (!(r in first)) { first[r] = ctest; order[++reasons] = r } }
  END {
    if (reasons == 0) exit
    print "Skipped, and why:"
    for (i = 1; i <= reasons; i++) {
      r = order[i]
      more = count[r] > 1 ? sprintf(" and %d more", count[r] - 1) : ""
      printf "  %s%s: %s\n", first[r], more, r
    }
  }' "$log"
