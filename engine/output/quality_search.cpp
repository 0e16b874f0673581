#include "output/quality_search.h"

#include "output/size_sample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <thread>

// Encoding is the whole cost of the search: at 24 MP one encode takes about
// as long as a plain conversion. So the picture is held as the encoder
// takes it (that work is done once), the search measures the size curve on
// a sample of it (an eighth of its width, see size_sample.h, costing as
// much less), and encodes the whole picture only at the two qualities the
// sample puts on either side of the target, both at once on two threads.
// Their true sizes correct the sample's scale, and in the rare case that
// the answer lies outside them the next pair comes from the corrected
// sample.

namespace {

// libjpeg's quality scaling: the percentage its tables are multiplied by,
// at least 1 (the tables' entries stop at 1 there).
double tableScale(double quality)
{
    return std::max(1.0, quality < 50 ? 5000 / quality : 200 - 2 * quality);
}

double qualityOfTableScale(double scale)
{
    return scale > 100 ? 5000 / scale : (200 - scale) / 2;
}

// Near enough for a first guess: an output's size falls with about this
// power of the tables' scale.
constexpr double kSizePowerOfScale = -0.7;
constexpr int kFirstGuess = 50;

// Output sizes by quality, as far as they have been measured.
class SizeCurve {
public:
    // The highest quality known to fit in `limit` (0 if none) and the
    // lowest above it known not to (101 if none).
    struct Bracket {
        int fitting;
        int tooLarge;
        bool settled() const { return tooLarge == fitting + 1; }
    };

    void record(int quality, uint64_t bytes) { bytes_[static_cast<size_t>(quality)] = bytes; }
    bool known(int quality) const { return bytes_[static_cast<size_t>(quality)] != 0; }
    uint64_t at(int quality) const { return bytes_[static_cast<size_t>(quality)]; }

    Bracket bracket(double limit) const
    {
        Bracket bracket{0, 101};
        for (int quality = 1; quality <= 100; ++quality)
            if (known(quality) && static_cast<double>(at(quality)) <= limit)
                bracket.fitting = quality;
        for (int quality = 100; quality > bracket.fitting; --quality)
            if (known(quality))
                bracket.tooLarge = quality;
        return bracket;
    }

    // The quality inside the bracket to measure next: the highest one that
    // the sizes known suggest fits. Log size is taken as a straight line in
    // the log of the tables' scale, through the two qualities that bracket
    // the limit, or from the one known with a typical slope.
    int nextToTry(double limit) const
    {
        const Bracket bracket = this->bracket(limit);
        const auto x = [](int quality) { return std::log(tableScale(quality)); };
        const auto y = [this](int quality) { return std::log(static_cast<double>(at(quality))); };
        const bool below = bracket.fitting >= 1;
        const bool above = bracket.tooLarge <= 100;
        double guess = kFirstGuess;
        if (below && above && y(bracket.tooLarge) > y(bracket.fitting)) {
            const double share = (std::log(limit) - y(bracket.fitting)) /
                                 (y(bracket.tooLarge) - y(bracket.fitting));
            guess = qualityOfTableScale(std::exp(
                x(bracket.fitting) + share * (x(bracket.tooLarge) - x(bracket.fitting))));
        } else if (below || above) {
            const int from = below ? bracket.fitting : bracket.tooLarge;
            guess = qualityOfTableScale(
                std::exp(x(from) + (std::log(limit) - y(from)) / kSizePowerOfScale));
        }
        return std::clamp(static_cast<int>(std::floor(guess)), bracket.fitting + 1,
                          bracket.tooLarge - 1);
    }

    // Measures (0 when the encode failed) until the bracket of `limit`
    // settles; its fitting quality, or -1 when an encode failed.
    int highestWithin(double limit, const std::function<uint64_t(int)>& measure)
    {
        while (!bracket(limit).settled()) {
            const int quality = nextToTry(limit);
            const uint64_t bytes = measure(quality);
            if (bytes == 0)
                return -1;
            record(quality, bytes);
        }
        return bracket(limit).fitting;
    }

private:
    std::array<uint64_t, 101> bytes_{};
};

// The search over whole-picture encodes, keeping the output of the best
// quality that fitted.
class Search {
public:
    Search(const QualityTrials& trials, uint64_t target) : trials_(trials), target_(target) {}

    bool encodeWhole(std::span<const int> qualities)
    {
        std::array<std::optional<std::vector<uint8_t>>, 2> outputs;
        // An encoder out of memory throws; the other thread's failure is
        // carried over to this one, where the caller hears of it.
        std::array<std::exception_ptr, 2> failures;
        {
            std::vector<std::jthread> others;
            for (size_t i = 1; i < qualities.size(); ++i)
                others.emplace_back([&, i] {
                    try {
                        outputs[i] = trials_.encode(qualities[i], false);
                    } catch (...) {
                        failures[i] = std::current_exception();
                    }
                });
            try {
                outputs[0] = trials_.encode(qualities[0], false);
            } catch (...) {
                failures[0] = std::current_exception();
            }
        }
        for (const std::exception_ptr& failure : failures)
            if (failure)
                std::rethrow_exception(failure);
        for (size_t i = 0; i < qualities.size(); ++i) {
            if (!outputs[i])
                return false;
            whole_.record(qualities[i], outputs[i]->size());
            if (outputs[i]->size() <= target_ && qualities[i] > choice_.quality) {
                choice_.quality = qualities[i];
                choice_.jpeg = std::move(*outputs[i]);
            }
        }
        return true;
    }

    QualityChoice run()
    {
        const double target = static_cast<double>(target_);
        if (trials_.width() < kSampledFromColumns) {
            const auto measure = [this](int quality) -> uint64_t {
                return encodeWhole(std::span(&quality, 1)) ? whole_.at(quality) : 0;
            };
            return finish(whole_.highestWithin(target, measure) >= 0);
        }
        SizeCurve sample;
        const auto measureSample = [this](int quality) -> uint64_t {
            const auto output = trials_.encode(quality, true);
            return output ? output->size() : 0;
        };
        // Whole size ~ fixed + scale * (sample size - fixed).
        const double fixed = trials_.fixedBytes();
        double scale = static_cast<double>(trials_.width()) / sampleWidthOf(trials_.width());
        for (;;) {
            const SizeCurve::Bracket bracket = whole_.bracket(target);
            if (bracket.settled())
                break;
            const int predicted = sample.highestWithin((target - fixed) / scale + fixed, measureSample);
            if (predicted < 0)
                return finish(false);
            const int quality = std::clamp(predicted, bracket.fitting + 1, bracket.tooLarge - 1);
            // The quality and its neighbour above settle the bracket when the
            // prediction was right; the one below when only it is left.
            const int neighbour = quality + 1 < bracket.tooLarge ? quality + 1 : quality - 1;
            const std::array<int, 2> pair{quality, neighbour};
            if (!encodeWhole(std::span(pair.data(), neighbour > bracket.fitting ? 2 : 1)))
                return finish(false);
            if (!sample.known(quality)) {
                const uint64_t bytes = measureSample(quality);
                if (bytes == 0)
                    return finish(false);
                sample.record(quality, bytes);
            }
            scale = std::max(1.0, (static_cast<double>(whole_.at(quality)) - fixed) /
                                      std::max(1.0, static_cast<double>(sample.at(quality)) - fixed));
        }
        return finish(true);
    }

private:
    QualityChoice finish(bool encoded)
    {
        if (!encoded)
            choice_.outcome = QualityChoice::Outcome::unencodable;
        else if (choice_.quality == 0) {
            choice_.outcome = QualityChoice::Outcome::unreachable;
            choice_.smallestBytes = whole_.at(1);
        } else {
            choice_.outcome = QualityChoice::Outcome::chosen;
        }
        return std::move(choice_);
    }

    const QualityTrials& trials_;
    uint64_t target_;
    SizeCurve whole_;
    QualityChoice choice_;
};

} // namespace

double fixedJpegBytes(const std::vector<uint8_t>* iccProfile)
{
    constexpr double kMarkersAndTables = 600;
    return kMarkersAndTables + static_cast<double>(iccProfile != nullptr ? iccProfile->size() : 0);
}

QualityChoice highestQualityWithin(const QualityTrials& trials, uint64_t targetBytes)
{
    return Search(trials, targetBytes).run();
}
