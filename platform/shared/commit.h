// What each platform's entry, console and memory window tell each other
// about the run, whose one commit point is the copy into memory. Every
// platform implements these.
#pragma once

namespace didi {

// Finds out what standard input and output are and readies them for the
// dialogue; every way out puts them back as they were.
void start_console();

// Writes out everything shown so far: a failure to show it must still leave
// memory untouched.
void commit_output();

// The string has been copied: whatever happens now, the run has succeeded.
void mark_saved();

}  // namespace didi
