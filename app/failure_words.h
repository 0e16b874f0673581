// Why a job wrote nothing, in the window's words: what follows the
// caption's "0KB", e.g. "（无法读取：不是支持的图片格式）".
#pragma once

#include "compression_job.h"
#include "velmora/convert.h"

#include <QString>

// The engine's cause of `report`'s failure, in brackets; empty when it
// converted.
QString failureWords(const ConversionReport& report);

// The cause of a failed job: no picture yet, the box whose setting the
// engine refused, or else the engine's cause; empty when the job wrote its
// result.
QString jobFailureWords(const JobResult& result);
