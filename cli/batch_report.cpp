#include "batch_report.h"

#include "json_report.h"
#include "report_lines.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {

// Erases the line the cursor is on: the progress line.
constexpr const char* kEraseLine = "\r\033[K";

// Length of the well-formed UTF-8 character of two or more bytes at `text`,
// or 0. C1 controls (U+0080 to U+009F) count as not well-formed: terminals
// act on them.
size_t multiByteCharacterLength(std::string_view text)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto isContinuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    const unsigned char lead = byte(0);
    size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = lead == 0xC2 && isContinuation(1) && byte(1) < 0xA0 ? 0 : 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    for (size_t i = 1; i < length; ++i)
        if (!isContinuation(i))
            return 0;
    // Overlong forms, UTF-16 surrogates and code points above U+10FFFF.
    if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0) ||
        (lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) >= 0x90))
        return 0;
    return length;
}

} // namespace

std::string printable(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            if (const size_t length = multiByteCharacterLength(text.substr(i)); length > 0) {
                shown.append(text.substr(i, length));
                i += length;
                continue;
            }
        }
        ++i;
        switch (c) {
        case '\\':
            shown += "\\\\";
            continue;
        case '\n':
            shown += "\\n";
            continue;
        case '\r':
            shown += "\\r";
            continue;
        case '\t':
            shown += "\\t";
            continue;
        }
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
            continue;
        }
        static const char digits[] = "0123456789abcdef";
        shown += "\\x";
        shown += digits[c >> 4];
        shown += digits[c & 0xF];
    }
    return shown;
}

BatchReport::BatchReport(size_t total, size_t skipped, const ReportStyle& style)
    : style_(style), total_(total), skipped_(skipped)
{
    winsize size{};
    if (style_.showProgress && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        width_ = size.ws_col;
}

BatchReport::~BatchReport()
{
    std::lock_guard lock(mutex_);
    clearProgress();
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
        bytesOut_ += outcome.outputBytes + (outcome.addedBesideInput ? outcome.inputBytes : 0);
    }
    waiting_.emplace(index, std::move(outcome));
    clearProgress();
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
    if (style_.verbosity == Verbosity::quiet || total_ + skipped_ < 2)
        return;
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
