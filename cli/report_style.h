// How velmora-convert's report is written: how much it says, for whom, and
// where the lines go.
#pragma once

#include <cstdio>

enum class Verbosity {
    quiet,   // failures only
    normal,  // a line per file written, warnings, failures, the total
    verbose, // and the format, settings and time of each file, and files left as they were
};

struct ReportStyle {
    Verbosity verbosity = Verbosity::normal;
    bool json = false;    // the lines of files are JSON objects
    FILE* lines = stdout; // for the lines of files and the total
    bool showProgress = false;
    bool qualityChosen = false; // each file's quality is worth saying (--target-size)
    bool dryRun = false;        // nothing is written: what is kept would be
};
