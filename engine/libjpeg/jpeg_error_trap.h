// The one error manager every use of libjpeg in the engine hands it, reading
// or writing: an error jumps back to the operation that is running instead
// of ending the process, and warnings are kept for that operation to read.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

// libjpeg's standard error manager first, so that the pointer libjpeg
// holds is a pointer to the trap; warnings as the flags below.
struct JpegErrorTrap {
    jpeg_error_mgr manager;
    jmp_buf jumpTarget;
    int warnings;
};
inline constexpr int kEndedEarly = 1;
inline constexpr int kCorrupt = 2;
// Bytes between segments where a marker should be: libjpeg skips them, and
// they cost nothing when every row decodes.
inline constexpr int kExtraneousBytes = 4;

// Sets `trap` up and answers the manager to hand libjpeg; the caller's
// setjmp on trap.jumpTarget is where an error lands. Warnings gather in
// trap.warnings, which the caller clears.
jpeg_error_mgr* armTrap(JpegErrorTrap& trap);
