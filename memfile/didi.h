// Finding and verifying a memory file of the BASIC system in conventional memory.
#pragma once
#include <stdint.h>

namespace didi {

// Result codes of open_file.
const int16_t file_found = 0;
const int16_t file_not_found = 1;
const int16_t file_size_mismatch = 2;

// Scans from seg:ofs to the end of the scanned stretch, window by window, for
// the bytes of str; the first occurrence wins. Returns 0 with its address, or
// 1 with the address 0:0 (the name is not there, or str is empty).
int16_t search_string(const char* str, uint16_t seg, uint16_t ofs, uint16_t* r_seg,
                      uint16_t* r_ofs);

// Rewrites the address of a name so that the bytes of its block around it are
// reachable with 16-bit offsets.
void address_modif(uint16_t* seg, uint16_t* ofs, uint16_t fsize);

// Finds the memory file FileName of FileSize bytes and checks its header and
// trailer; on success r_segP:r_ofsP is its data area.
int16_t open_file(const char* FileName, uint16_t FileSize, uint16_t* r_segP, uint16_t* r_ofsP);

}  // namespace didi
