// Which file each input is written to, and which inputs must not be written
// at all because their output would destroy something.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct PlannedFile {
    std::string input;
    std::string output;
    bool replaceExisting = false; // the output may take the place of an existing file
    std::string refusal;          // why this input is not converted; empty when it is
};

struct OutputPlan {
    std::vector<PlannedFile> files;
    std::string usageError; // the whole command is wrong; files is empty
};

// Maps `inputs` to outputs: NAME.jpg beside each input, or as `output` says
// (a file for one input, an existing folder for one or several). Refuses an
// output that exists unless `force`, that is one of the inputs (unless this is
// the one input and `output` names it explicitly, with `force`), or that an
// earlier input already maps to.
OutputPlan planOutputs(const std::vector<std::string>& inputs,
                       const std::optional<std::string>& output, bool force);
