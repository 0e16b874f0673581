#include "result_words.h"

#include "velmora/convert.h"

std::string describeResult(int code, const std::string& output)
{
    switch (code) {
    case kConverted:
        return "converted";
    case kSourceMissing:
        return "not found";
    case kSourceUnreadable:
        return "not a supported image, or a damaged one";
    case kWriteFailed:
        return "cannot write " + output;
    case kInvalidArguments:
        return "quality must be 1 to 100 and smoothing 0 to 100";
    }
    return "unexpected conversion result " + std::to_string(code);
}
