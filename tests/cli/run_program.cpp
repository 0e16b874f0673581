/*
 * Starts a program in a child process with fork and execve, sends its standard output and error
 * into files, and collects its exit status and those files once it ends. StartedProgram builds
 * argv and envp in the parent before forking, so the child only opens, duplicates, closes,
 * switches user and execs. running() polls and wait() blocks, and both store the waitpid status in
 * status_ so that the child is reaped only once. wait() then reads and deletes the two capture
 * files, and runProgram starts a program and waits for it in one call.
 */
#include "run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

// Reads the whole file and then deletes it, so a later run into the same capture folder starts
// fresh.
std::string takeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::filesystem::remove(path);
    return text.str();
}

// The test's environment with `changes` applied.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    for (const auto& change : changes) {
        // The name keeps its '=', so a change to PATH replaces only the entry that begins "PATH="
        // and not some longer name that starts the same way.
        const std::string name = change.substr(0, change.find('=') + 1);
        std::erase_if(entries, [&](const std::string& entry) { return entry.starts_with(name); });
        entries.push_back(change);
    }
    return entries;
}

// The pointers point into texts, so texts must outlive them and must not grow; the trailing
// nullptr ends the list the way execve expects.
std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void becomeProgram(const char* program, char** argv, char** envp, const char* folder,
                                const char* outPath, const char* errPath, const ProgramSetup& setup)
{
    // Any failure here, or in dup2 or chdir, ends the child with 127, and wait() then reports exit
    // status 127.
    const int in = open(setup.standardInput.empty() ? "/dev/null" : setup.standardInput.c_str(), O_RDONLY);
    const int out = open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, STDIN_FILENO) < 0 ||
        dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 || chdir(folder) != 0)
        _exit(127);
    // These closes come after the dup2 calls, so a descriptor the setup closes stays closed in the
    // program instead of being filled again.
    for (const int descriptor : setup.closedDescriptors)
        close(descriptor);
    // Supplementary groups are dropped and the group is set before the user, because after setuid
    // the process could no longer change its groups.
    if (setup.switchUser &&
        (setgroups(0, nullptr) != 0 || setgid(setup.group) != 0 || setuid(setup.user) != 0))
        _exit(127);
    // The test runner may have blocked or ignored signals the program relies on.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // execve returns only on failure, which also gives exit status 127.
    execve(program, argv, envp);
    _exit(127);
}

} // namespace

StartedProgram::StartedProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& folder, const std::string& captureFolder,
                               const ProgramSetup& setup)
    : outPath_(captureFolder + "/stdout.txt"), errPath_(captureFolder + "/stderr.txt")
{
    // argv[0] is the program path itself.
    std::vector<std::string> argumentTexts = {program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environmentTexts = environmentWith(setup.environment);
    std::vector<char*> argv = pointersTo(argumentTexts);
    std::vector<char*> envp = pointersTo(environmentTexts);
    // If fork fails, pid_ stays negative: running() then reports false, and wait() leaves
    // exitStatus at -1.
    pid_ = fork();
    if (pid_ == 0)
        becomeProgram(program.c_str(), argv.data(), envp.data(), folder.c_str(), outPath_.c_str(),
                      errPath_.c_str(), setup);
}

StartedProgram::~StartedProgram()
{
    // Kills and reaps a program that is still running, so no child outlives the test.
    if (running()) {
        kill(pid_, SIGKILL);
        wait();
    }
}

bool StartedProgram::running()
{
    // A stored status means the child was already reaped and must not be waited for again.
    if (pid_ <= 0 || status_ != -1)
        return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_)
        return true;
    status_ = status;
    return false;
}

ProgramRun StartedProgram::wait()
{
    ProgramRun run;
    int status = status_;
    // Blocks only while the status is still unknown; if waitpid fails, the status stays -1 and so
    // does exitStatus.
    if (pid_ > 0 && status == -1 && waitpid(pid_, &status, 0) != pid_)
        status = -1;
    status_ = status;
    if (status != -1 && WIFEXITED(status))
        run.exitStatus = WEXITSTATUS(status);
    else if (status != -1 && WIFSIGNALED(status))
        run.exitStatus = 128 + WTERMSIG(status);
    // The child has ended by now, so the capture files hold all of its output.
    run.out = takeFile(outPath_);
    run.err = takeFile(errPath_);
    return run;
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder, const std::string& captureFolder,
                      const ProgramSetup& setup)
{
    return StartedProgram(program, arguments, folder, captureFolder, setup).wait();
}
