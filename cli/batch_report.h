// What velmora-convert tells the user while a batch runs: one line per
// file, in the order of the inputs whatever the number of jobs (for people,
// or JSON for programs), failures and warnings on stderr, a closing total,
// and on a terminal a progress line (files done, total, current file) that
// the other lines write over.
#pragma once

#include "file_conversion.h"
#include "report_style.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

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
