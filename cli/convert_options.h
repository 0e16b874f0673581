// The command line of velmora-convert: what it asks for, or why it is wrong.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ConvertOptions {
    int quality = 70;
    int smoothing = 10;
    bool grayscale = false;
    bool optimise = true;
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

// The text of --help.
std::string helpText(const char* program);
