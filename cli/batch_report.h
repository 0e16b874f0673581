// What velmora-convert tells the user while a batch runs: one line per
// file, in the order of the inputs whatever the number of jobs (for people,
// or JSON for programs), failures and warnings on stderr, a closing total,
// and on a terminal a progress line (files done, total, current file) that
// the other lines write over.
#pragma once

#include "file_conversion.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

enum class Verbosity {
    quiet,   // failures only
    normal,  // a line per file written, warnings, failures, the total
    verbose, // and the format, settings and time of each file, and files left as they were
};

struct ReportStyle {
    Verbosity verbosity = Verbosity::normal;
    bool json = false;    // the lines of files are JSON objects
    FILE* lines = stdout; // for the lines of files and the total
    bool showProgress = false;
    bool qualityChosen = false; // each file's quality is worth saying (--target-size)
    bool dryRun = false;        // nothing is written: what is kept would be
};

class BatchReport {
public:
    // `skipped`: files found in folders or lists that are not pictures.
    BatchReport(size_t total, size_t skipped, const ReportStyle& style);
    // Prints the lines still held back (after an interrupt, those of the
    // files that did finish), the total, and clears the progress line.
    ~BatchReport();

    void started(const std::string& input);
    void finished(size_t index, FileOutcome outcome);

    size_t failures() const;

private:
    void print(const FileOutcome& outcome);
    void printTotal();
    void clearProgress();
    void drawProgress();

    mutable std::mutex mutex_;
    ReportStyle style_;
    size_t total_;
    size_t skipped_;
    size_t done_ = 0;
    size_t width_ = 80; // of the terminal
    std::string current_;
    // Finished files waiting for an earlier one, so that lines keep the
    // order of the inputs.
    std::map<size_t, FileOutcome> waiting_;
    size_t nextToPrint_ = 0;
    // For the total.
    std::map<FileOutcome::Kind, size_t> counts_;
    uintmax_t bytesIn_ = 0;
    uintmax_t bytesOut_ = 0;
};

// `text` (names, and messages that quote them) as one line that does nothing
// to the terminal: control characters, a backslash and bytes that are not
// UTF-8 are shown escaped (\n, \r, \t, \\, \x1b); well-formed non-ASCII
// characters stay as they are.
std::string printable(std::string_view text);

// "812.3 KiB": sizes for people, in powers of 1024.
std::string formatSize(uintmax_t bytes);
