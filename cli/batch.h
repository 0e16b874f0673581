// Converting a planned batch of files, several at a time.
#pragma once

#include "batch_report.h"
#include "file_conversion.h"
#include "output_plan.h"

#include <vector>

// Converts each file of `files` by `rules`, up to `jobs` (at most two a
// core) at the same time and only while their estimated memory fits in half
// of the memory available, and reports every file to `report`. After an
// interrupt no new file is started; answers how many files were not started
// for that reason.
size_t convertAll(const std::vector<PlannedFile>& files, const FileRules& rules, unsigned jobs,
                  BatchReport& report);
