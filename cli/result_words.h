// Turns what the engine reports into the words velmora-convert prints.
#pragma once

#include "velmora/convert.h"

#include <string>

// Why the conversion of `report` failed, in a few words, e.g. "not found" or
// "damaged: data ends early (--salvage writes what decodes)". `output` names
// the file that could not be written where the words are about the output;
// `salvage` says whether --salvage was given, which then needs no mention.
std::string describeFailure(const ConversionReport& report, const std::string& output,
                            bool salvage);
