// The words of the report for people: what follows a file's names on its
// line, and the closing total.
#pragma once

#include "report_style.h"
#include "file_conversion.h"

#include <cstdint>
#include <map>
#include <string>

// "812.3 KiB -> 301.0 KiB, 62.9% smaller (6000×4000 → 1500×1000)", or
// empty when the file gets no line in this style.
std::string fileLine(const FileOutcome& outcome, const ReportStyle& style);

// "41 files, 212.4 MiB → 61.0 MiB, −71 %, 3 kept as they were, 1 failed":
// `files` finished, the sizes of those written, kept or planned, and how many ended
// each other way; in a dry run, what would be kept.
std::string totalLine(size_t files, const std::map<FileOutcome::Kind, size_t>& counts, size_t skipped,
                      uintmax_t bytesIn, uintmax_t bytesOut, bool dryRun);
