#include "output/rd_trials.h"

RdTrials::RdTrials(const YccPlanes& planes, const RdSettings& settings)
    : planes_(planes), settings_(settings), sample_(planes.sampledColumns())
{
    // Looked at only when no quality can decide without it.
    if (!subsamplingKnownAhead(planes.components() == 3, 1, settings.subsampling, settings.sourceChromaHalved))
        ofChroma_ = subsamplingOfChroma(planes.planes[1], planes.planes[2]);
}

double RdTrials::fixedBytes() const
{
    return fixedJpegBytes(settings_.iccProfile);
}

SubsamplingChoice RdTrials::subsamplingAt(int quality) const
{
    return subsamplingKnownAhead(planes_.components() == 3, quality, settings_.subsampling,
                                 settings_.sourceChromaHalved)
        .value_or(ofChroma_);
}

std::optional<std::vector<uint8_t>> RdTrials::encode(int quality, bool sampled) const
{
    RdSettings settings = settings_;
    settings.quality = quality;
    // A sample is coded as the whole picture would be at this quality,
    // whatever its own colours suggest.
    settings.subsampling = subsamplingAt(quality).subsampling;
    // Whole pictures are tried two at once, each on one thread, which keeps
    // to the two cores; samples are tried one at a time.
    settings.threads = sampled ? settings_.threads : 1;

    const auto output = encodeRd(sampled ? sample_ : planes_, settings);
    if (!output)
        return std::nullopt;
    return output->bytes;
}
