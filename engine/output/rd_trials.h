// The rate-distortion encoder as the target-size search uses it.
#pragma once

#include "output/quality_search.h"
#include "output/rd_encoder.h"

class RdTrials final : public QualityTrials {
public:
    // `planes` and `settings` (its quality aside) must outlive the trials.
    RdTrials(const YccPlanes& planes, const RdSettings& settings);

    int32_t width() const override { return planes_.width; }
    double fixedBytes() const override;
    std::optional<std::vector<uint8_t>> encode(int quality, bool sampled) const override;

    // The subsampling the picture is coded with at `quality`, and why.
    SubsamplingChoice subsamplingAt(int quality) const;

private:
    const YccPlanes& planes_;
    const RdSettings& settings_;
    // Points into the planes' own samples.
    YccPlanes sample_;
    // Automatic's choice from the chroma, made once for every trial.
    SubsamplingChoice ofChroma_;
};
