// The highest JPEG quality whose output fits in a number of bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

struct QualityChoice {
    enum class Outcome {
        chosen,      // quality and jpeg are set
        unreachable, // even quality 1 is larger: smallestBytes is its size
        unreadable,  // the rows could not be read
        unencodable, // the encoder failed
    };
    Outcome outcome = Outcome::unencodable;
    int quality = 0;
    std::vector<uint8_t> jpeg;
    uint64_t smallestBytes = 0;
};

// Bytes of a JPEG that do not grow with the picture: its markers and
// tables, about 600, and the colour profile it carries, if any.
double fixedJpegBytes(const std::vector<uint8_t>* iccProfile);

// What the search needs of an encoder: one picture, held, encoded at any
// quality, whole or a sample of it.
class QualityTrials {
public:
    virtual ~QualityTrials() = default;
    // Columns of the whole picture.
    virtual int32_t width() const = 0;
    // Output bytes that do not grow with the picture (headers, tables, the
    // colour profile).
    virtual double fixedBytes() const = 0;
    // The output at `quality` of the whole picture or of its sample (see
    // size_sample.h); none when the encode failed. Called from two threads
    // at once.
    virtual std::optional<std::vector<uint8_t>> encode(int quality, bool sampled) const = 0;
};

// Encodes in memory at as few qualities as it can to find the highest of 1
// to 100 whose output is at most `targetBytes`. The output at a quality is
// byte for byte what one encode at that quality gives.
QualityChoice highestQualityWithin(const QualityTrials& trials, uint64_t targetBytes);

