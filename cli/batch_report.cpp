#include "batch_report.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {

// Erases the line the cursor is on: the progress line.
constexpr const char* kEraseLine = "\r\033[K";

} // namespace

BatchReport::BatchReport(size_t total, bool showProgress)
    : total_(total), showProgress_(showProgress)
{
    winsize size{};
    if (showProgress_ && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        width_ = size.ws_col;
}

BatchReport::~BatchReport()
{
    std::lock_guard lock(mutex_);
    clearProgress();
}

void BatchReport::started(const std::string& input)
{
    std::lock_guard lock(mutex_);
    current_ = std::filesystem::path(input).filename().string();
    drawProgress();
}

void BatchReport::converted(const std::string& input, const std::string& output,
                            uintmax_t inputBytes, uintmax_t outputBytes,
                            const std::vector<std::string>& notes,
                            const std::vector<std::string>& warnings)
{
    std::lock_guard lock(mutex_);
    ++done_;
    clearProgress();
    const double saving = inputBytes > 0
        ? 100.0 * (static_cast<double>(inputBytes) - static_cast<double>(outputBytes)) /
              static_cast<double>(inputBytes)
        : 0.0;
    std::string noted;
    for (const std::string& note : notes)
        noted += (noted.empty() ? " (" : ", ") + note;
    if (!noted.empty())
        noted += ")";
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "velmora-convert: %s: warning: %s\n", input.c_str(), warning.c_str());
    std::printf("%s -> %s: %s -> %s, %.1f%% %s%s\n", input.c_str(), output.c_str(),
                formatSize(inputBytes).c_str(), formatSize(outputBytes).c_str(),
                saving >= 0 ? saving : -saving, saving >= 0 ? "smaller" : "larger", noted.c_str());
    std::fflush(stdout);
    drawProgress();
}

void BatchReport::failed(const std::string& input, const std::string& reason)
{
    std::lock_guard lock(mutex_);
    ++done_;
    ++failures_;
    clearProgress();
    std::fprintf(stderr, "velmora-convert: %s: %s\n", input.c_str(), reason.c_str());
    drawProgress();
}

size_t BatchReport::failures() const
{
    std::lock_guard lock(mutex_);
    return failures_;
}

void BatchReport::clearProgress()
{
    if (showProgress_)
        std::fputs(kEraseLine, stderr);
}

void BatchReport::drawProgress()
{
    if (!showProgress_ || done_ == total_)
        return;
    std::string line = std::string("[") + std::to_string(done_) + "/" + std::to_string(total_) +
                       "] " + current_;
    // A line that wrapped could not be erased any more.
    if (line.size() >= width_)
        line.resize(width_ - 1);
    std::fprintf(stderr, "%s%s", kEraseLine, line.c_str());
    std::fflush(stderr);
}

std::string formatSize(uintmax_t bytes)
{
    static const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}
