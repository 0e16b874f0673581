// One planned file from input to output: the conversion, and what the run's
// rules do with its result (keeping a JPEG that would not shrink, the input's
// date, its metadata, standard input and output).
#pragma once

#include "output_plan.h"
#include "velmora/convert.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr unsigned kDefaultMinSavingPercent = 1;
// Standard input has no size to check before it is read: this much of it at
// most is read (1 GiB), so an endless stream fails instead of filling the disk.
inline constexpr uintmax_t kDefaultStandardInputLimit = uintmax_t{1} << 30;

struct FileRules {
    // The engine settings every file is converted with; the paths are left
    // for each file to fill in.
    ConversionRequest settings;
    bool allowLarger = false;  // write a JPEG's result even when it is larger
    // A JPEG whose result saves less than this share of its size is kept.
    unsigned minSavingPercent = kDefaultMinSavingPercent;
    // JPEG inputs are rewritten from their own blocks instead of converted.
    bool lossless = false;
    uintmax_t standardInputLimit = kDefaultStandardInputLimit; // bytes; 0: none
    bool keepDate = true;      // the output takes the input's modification time
    bool keepMetadata = false; // Exif, XMP and IPTC are carried over
    bool keepGps = false;      // ... with the position
    bool dryRun = false;       // say what would be written, write nothing
    bool update = false;       // leave inputs whose output is at least as new
};

// What became of one planned file.
struct FileOutcome {
    enum class Kind {
        converted,
        kept,     // a JPEG whose result would not have saved enough: its own pixels stand
        failed,
        upToDate, // --update found its output at least as new as the input
        planned,  // --dry-run: would be written
    };
    Kind kind = Kind::failed;
    std::string input;
    std::string output;
    uintmax_t inputBytes = 0;
    uintmax_t outputBytes = 0;
    // The output joins its input on disk (in place, beside an input that is
    // not a JPEG): the run adds its bytes, and removes none.
    bool addedBesideInput = false;
    // What the engine reported (format, sizes, quality); its warnings and the
    // tool's own are in `warnings`.
    ConversionReport engine;
    std::vector<std::string> warnings;
    std::string subsampling; // of the JPEG written: "4:2:0", "gray"
    // What chose it ("soft colour"); empty where the source's own blocks
    // were written.
    std::string subsamplingReason;
    std::string cause; // why it failed, in words
    double seconds = 0;
};

// `probe` is the engine's probe of the planned input (not needed for a file
// the plan refused, nor for standard input, which is probed as it is read).
FileOutcome convertFile(const PlannedFile& file, const FileRules& rules, const SourceProbe& probe);
