// The report for programs: one JSON object a file, on one line.
#pragma once

#include "file_conversion.h"

#include <string>

// {"input": ..., "output": ..., "status": "converted", "format": "PNG", ...}
// with the sizes, dimensions, quality and warnings of a file the engine
// wrote, the cause of a failure. Names and words are the text the lines for
// people show (control characters and bytes that are not UTF-8 escaped as
// \n, \x1b), so that every value is valid UTF-8.
std::string jsonLine(const FileOutcome& outcome);
