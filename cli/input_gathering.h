// The inputs of a run: the names on the command line, the names of a
// --files-from list, and with -r the files below the folders among them.
#pragma once

#include "convert_options.h"
#include "output_plan.h"

#include <string>
#include <vector>

struct GatheredInputs {
    std::vector<SourceFile> files;
    // Files found in folders or lists that are not pictures, left alone.
    size_t skipped = 0;
    // The list could not be read; nothing is converted.
    std::string error;
};

GatheredInputs gatherInputs(const ConvertOptions& options);
