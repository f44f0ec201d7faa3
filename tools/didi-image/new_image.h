// A new image of zeros, made under a temporary name beside its path and put
// in its place only when it is whole and on storage, so that a failure leaves
// the old image as it was and nothing behind. A temporary is locked by its
// maker for as long as the maker lives: one that can be locked was left by a
// maker that is gone, and the next new in that folder removes it.
#pragma once
#include <cstdint>
#include <string>

// Makes path an image of size zero bytes. Refuses an existing file unless
// replace is set, and never replaces anything but a regular file. Throws a
// Failure (command_failure.h); once the image is in place, a failure to sync
// its folder says so.
void make_image(const std::string& path, uint64_t size, bool replace);

// The signals people send to end a program (a hang-up, Ctrl-C, Ctrl-\ and
// kill's SIGTERM) remove a temporary being made, then take their default
// action; one ignored when the program started (nohup) stays ignored. From
// the first line of main, for every command.
void remove_temporary_on_signals();
