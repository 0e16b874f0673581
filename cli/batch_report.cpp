/*
 * Collects outcomes from the worker threads under one mutex and prints them in input order: each
 * finished outcome waits in a map keyed by its index until every earlier index has been printed.
 * On a terminal, the progress line on stderr is erased before anything is printed and drawn again
 * afterwards, so printed lines never mix with it. The destructor prints whatever still waits, then
 * the total.
 */
#include "batch_report.h"

#include "json_report.h"
#include "report_lines.h"
#include "report_text.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {

// Erases the line the cursor is on: the progress line.
constexpr const char* kEraseLine = "\r\033[K";

} // namespace

BatchReport::BatchReport(size_t total, size_t skipped, const ReportStyle& style)
    : style_(style), total_(total), skipped_(skipped)
{
    winsize size{};
    // Shown progress is capped at the terminal's column count; when stderr reports no size, the
    // default of 80 stays.
    if (style_.showProgress && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        width_ = size.ws_col;
}

BatchReport::~BatchReport()
{
    std::lock_guard lock(mutex_);
    clearProgress();
    // After an interrupt, outcomes waiting behind a file that never finished are printed here in
    // index order, passing over the gap.
    for (const auto& [index, outcome] : waiting_)
        print(outcome);
    printTotal();
}

void BatchReport::started(const std::string& input)
{
    std::lock_guard lock(mutex_);
    current_ = printable(std::filesystem::path(input).filename().string());
    drawProgress();
}

void BatchReport::finished(size_t index, FileOutcome outcome)
{
    std::lock_guard lock(mutex_);
    ++done_;
    ++counts_[outcome.kind];
    if (outcome.kind == FileOutcome::Kind::converted || outcome.kind == FileOutcome::Kind::kept ||
        outcome.kind == FileOutcome::Kind::planned) {
        // Every byte the run adds or removes: where the input stays, the
        // output comes on top of it.
        bytesIn_ += outcome.inputBytes;
        // For example, a 2 MB input kept beside a 1 MB output adds 2 MB in and 3 MB out.
        bytesOut_ += outcome.outputBytes + (outcome.addedBesideInput ? outcome.inputBytes : 0);
    }
    waiting_.emplace(index, std::move(outcome));
    clearProgress();
    // Prints each outcome that continues the run from nextToPrint_: with files 0 and 2 finished, 0
    // prints and 2 waits until 1 arrives.
    for (auto next = waiting_.begin(); next != waiting_.end() && next->first == nextToPrint_;
         next = waiting_.erase(next), ++nextToPrint_)
        print(next->second);
    drawProgress();
}

size_t BatchReport::failures() const
{
    std::lock_guard lock(mutex_);
    const auto failed = counts_.find(FileOutcome::Kind::failed);
    return failed == counts_.end() ? 0 : failed->second;
}

void BatchReport::print(const FileOutcome& outcome)
{
    using Kind = FileOutcome::Kind;
    const std::string input = printable(outcome.input);
    if (outcome.kind == Kind::failed)
        std::fprintf(stderr, "velmora-convert: %s: %s\n", input.c_str(), printable(outcome.cause).c_str());
    if (style_.verbosity != Verbosity::quiet)
        for (const std::string& warning : outcome.warnings)
            std::fprintf(stderr, "velmora-convert: %s: warning: %s\n", input.c_str(),
                         printable(warning).c_str());
    if (style_.json) {
        std::fprintf(style_.lines, "%s\n", jsonLine(outcome).c_str());
    } else if (style_.verbosity != Verbosity::quiet) {
        const std::string line = fileLine(outcome, style_);
        if (!line.empty())
            std::fprintf(style_.lines, "%s -> %s: %s\n", input.c_str(), printable(outcome.output).c_str(),
                         line.c_str());
    }
    std::fflush(style_.lines);
}

void BatchReport::printTotal()
{
    // A run of fewer than two files, skipped ones included, gets no total.
    if (style_.verbosity == Verbosity::quiet || total_ + skipped_ < 2)
        return;
    // With --json the line stream carries only JSON objects, so the total goes to stderr.
    std::fprintf(style_.json ? stderr : style_.lines, "%s\n",
                 totalLine(done_, counts_, skipped_, bytesIn_, bytesOut_, style_.dryRun).c_str());
}

void BatchReport::clearProgress()
{
    if (style_.showProgress)
        std::fputs(kEraseLine, stderr);
}

void BatchReport::drawProgress()
{
    // Once every file is done, no progress line is drawn again.
    if (!style_.showProgress || done_ == total_)
        return;
    // Appended rather than joined with +: GCC 12 warns of an overlap that
    // cannot happen (-Wrestrict) in the joined form.
    std::string line = "[";
    line += std::to_string(done_);
    line += '/';
    line += std::to_string(total_);
    line += "] ";
    line += current_;
    // A line that wrapped could not be erased any more.
    if (line.size() >= width_)
        line.resize(width_ - 1);
    std::fprintf(stderr, "%s%s", kEraseLine, line.c_str());
    std::fflush(stderr);
}
