// measure RESULT COMMAND [ARG...]: runs COMMAND and appends one line to the
// file RESULT: wall seconds, CPU seconds (user + system) and peak resident
// memory in KiB of COMMAND and everything it started, then its exit status.
// The peak is that of the largest single process: for a pipeline, of its
// largest stage.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

double seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6;
}

double now()
{
    timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + time.tv_nsec / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: measure RESULT COMMAND [ARG...]\n", stderr);
        return 2;
    }
    const double start = now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        std::perror("measure");
        return 1;
    }
    const double wall = now() - start;
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    FILE* result = std::fopen(argv[1], "a");
    if (!result) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(result, "%.4f %.4f %ld %d\n", wall, seconds(usage.ru_utime) + seconds(usage.ru_stime),
                 usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return std::fclose(result) == 0 ? 0 : 1;
}
