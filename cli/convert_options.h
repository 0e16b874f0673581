// The command line of velmora-convert: what it asks for, or why it is wrong.
#pragma once

#include "file_conversion.h"
#include "folder_walk.h"
#include "output_plan.h"
#include "report_style.h"
#include "velmora/convert.h"

#include <optional>
#include <string>
#include <vector>

struct ConvertOptions {
    // The engine settings every file is converted with, and what is done
    // with each result; the paths are left for each file to fill in.
    FileRules rules;
    OutputNaming naming;
    unsigned jobs = 1;
    Verbosity verbosity = Verbosity::normal;
    bool json = false;
    bool recursive = false;
    WalkLimits walkLimits;
    std::optional<std::string> filesFrom; // a file of input names, "-" for standard input
    bool nulSeparated = false;            // its names end in NUL instead of a line break
    std::vector<std::string> inputs;      // as named on the command line
};

struct CommandLine {
    enum class Action { Convert, ShowHelp, ShowVersion, UsageError };
    Action action = Action::Convert;
    ConvertOptions options;
    std::string error; // for UsageError; empty when getopt has already said it
};

CommandLine parseCommandLine(int argc, char** argv);

// "#rrggbb", "rrggbb", "white" or "black".
std::optional<RgbColour> readColour(const std::string& text);

// The text of --help.
std::string helpText(const char* program);
