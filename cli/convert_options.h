// The command line of velmora-convert: what it asks for, or why it is wrong.
#pragma once

#include "velmora/convert.h"

#include <optional>
#include <string>
#include <vector>

struct ConvertOptions {
    // The engine settings every file is converted with; the paths are left
    // for each file to fill in.
    ConversionRequest settings;
    bool force = false;
    std::optional<std::string> output; // -o: a file for one input, a folder for several
    unsigned jobs = 1;
    std::vector<std::string> inputs;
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
