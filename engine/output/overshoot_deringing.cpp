#include "output/overshoot_deringing.h"

#include <algorithm>
#include <array>

namespace {

// The bump never exceeds this, nor twice the DC step, which keeps the
// block's average where its DC level can still code it.
constexpr float kLargestOvershoot = 31.f;
// Share of the overshoot at one, two and three or more samples from the
// nearest unsaturated one: a smooth rise continuing the edge.
constexpr std::array<float, 4> kRise = {0.f, 0.45f, 0.8f, 1.f};

// Chessboard distances (up to 3) from each sample to the nearest one that
// is not saturated.
std::array<int, 64> distancesInside(const std::array<bool, 64>& saturated)
{
    std::array<int, 64> distance{};
    for (int i = 0; i < 64; ++i)
        distance[i] = saturated[i] ? 3 : 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                int& here = distance[8 * y + x];
                for (int ny = std::max(0, y - 1); ny <= std::min(7, y + 1); ++ny)
                    for (int nx = std::max(0, x - 1); nx <= std::min(7, x + 1); ++nx)
                        here = std::min(here, distance[8 * ny + nx] + 1);
            }
    return distance;
}

void overshoot(float samples[64], float limit, float direction, float dcStep)
{
    std::array<bool, 64> saturated{};
    int count = 0;
    float sum = 0;
    for (int i = 0; i < 64; ++i) {
        saturated[i] = samples[i] * direction >= limit * direction;
        count += saturated[i] ? 1 : 0;
        sum += samples[i];
    }
    if (count == 0 || count == 64)
        return;
    // Headroom so that the block's mean stays a level the DC can hold.
    const float headroom = (limit * 64 - sum) * direction / static_cast<float>(count);
    const float height = std::min({kLargestOvershoot, 2 * dcStep, std::max(0.f, headroom)});
    const std::array<int, 64> distance = distancesInside(saturated);
    for (int i = 0; i < 64; ++i)
        if (saturated[i])
            samples[i] = limit + direction * height * kRise[distance[static_cast<size_t>(i)]];
}

} // namespace

void deringSaturatedEdges(float samples[64], int dcStep)
{
    overshoot(samples, kWhite, 1.f, static_cast<float>(dcStep));
    overshoot(samples, kBlack, -1.f, static_cast<float>(dcStep));
}
