// What velmora-convert tells the user while a batch runs: one line per
// finished file on stdout, failures on stderr, and on a terminal a progress
// line (files done, total, current file) that the other lines write over.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class BatchReport {
public:
    BatchReport(size_t total, bool showProgress);
    ~BatchReport(); // clears the progress line

    void started(const std::string& input);
    // `notes` go on the file's line; each warning gets a line of its own on
    // stderr, with the file's name.
    void converted(const std::string& input, const std::string& output, uintmax_t inputBytes,
                   uintmax_t outputBytes, const std::vector<std::string>& notes,
                   const std::vector<std::string>& warnings);
    void failed(const std::string& input, const std::string& reason);

    size_t failures() const;

private:
    void clearProgress();
    void drawProgress();

    mutable std::mutex mutex_;
    size_t total_;
    size_t done_ = 0;
    size_t failures_ = 0;
    bool showProgress_;
    size_t width_ = 80; // of the terminal
    std::string current_;
};

// "812.3 KiB": sizes for people, in powers of 1024.
std::string formatSize(uintmax_t bytes);
