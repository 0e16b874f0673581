// Runs a program the way a user would, and keeps what it printed.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int exitStatus = -1; // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `arguments` in `folder`, with the environment of the
// test; stdout and stderr are captured through files under `captureFolder`,
// which are removed again.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder, const std::string& captureFolder);
