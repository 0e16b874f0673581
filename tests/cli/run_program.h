// Runs a program the way a user would, and keeps what it printed.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ProgramRun {
    // As a shell reports it: the exit status, or 128 + the number of the
    // signal that ended the program; -1 when it could not be started.
    int exitStatus = -1;
    std::string out;
    std::string err;
};

struct ProgramSetup {
    // A file the program reads as its standard input; /dev/null when empty.
    std::string standardInput{};
    // Entries ("NAME=value") that replace or add to the test's environment.
    std::vector<std::string> environment{};
    // Standard descriptors (0 to 2) the program starts with closed, as a
    // shell's `>&-` leaves them.
    std::vector<int> closedDescriptors{};
    // Run as this user and group instead of the test's own (needs root).
    bool switchUser = false;
    uid_t user = 0;
    gid_t group = 0;
};

// `program` with `arguments`, started in `folder` with the environment of the
// test; stdout and stderr are captured through files under `captureFolder`,
// which are removed again. The destructor kills a program nobody waited for.
class StartedProgram {
public:
    StartedProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& folder, const std::string& captureFolder,
                   const ProgramSetup& setup = {});
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    pid_t pid() const { return pid_; }
    // Whether the program is still running; false once it has ended.
    bool running();
    ProgramRun wait();

private:
    pid_t pid_ = -1;
    int status_ = -1; // from waitpid, once the program has ended
    std::string outPath_;
    std::string errPath_;
};

// Starts the program as above and waits for it.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder, const std::string& captureFolder,
                      const ProgramSetup& setup = {});
