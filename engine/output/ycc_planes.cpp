#include "output/ycc_planes.h"

#include "output/sample_kernels.h"
#include "output/size_sample.h"

#include <algorithm>
#include <cstring>

namespace {

// Rows are stored with one sample of padding either side, copies of the
// edge, so that the smoothing needs no edge cases.
constexpr size_t kPadding = 1;

void padRow(uint8_t* row, int32_t width)
{
    row[-1] = row[0];
    row[width] = row[width - 1];
}

// libjpeg's full-size smoothing, in place: each row from the unsmoothed
// rows above and below, the one above kept in a copy before it changes.
void smoothPlane(uint8_t* first, size_t stride, int32_t width, int32_t height, int smoothing)
{
    std::vector<uint8_t> saved(2 * stride);
    uint8_t* previous = saved.data() + kPadding;
    uint8_t* current = saved.data() + stride + kPadding;
    std::memcpy(previous - kPadding, first - kPadding, stride);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = first + stride * static_cast<size_t>(y);
        std::memcpy(current - kPadding, row - kPadding, stride);
        const uint8_t* below = y + 1 < height ? row + stride : current;
        sample_kernels::smoothFull(previous, current, below, width, smoothing, row);
        padRow(row, width);
        std::swap(previous, current);
    }
}

} // namespace

bool readYccPlanes(RowSource& rows, int smoothing, YccPlanes& planes)
{
    const int32_t width = rows.width();
    const int32_t height = rows.height();
    const int components = rows.components() == 3 ? 3 : 1;
    const size_t stride = static_cast<size_t>(width) + 2 * kPadding;
    const size_t planeBytes = stride * static_cast<size_t>(height);
    auto storage = std::make_shared<std::vector<uint8_t>>(planeBytes * static_cast<size_t>(components));
    const auto sampleAt = [&](int c, int32_t y) {
        return storage->data() + planeBytes * static_cast<size_t>(c) +
               stride * static_cast<size_t>(y) + kPadding;
    };
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* pixels = rows.row(y);
        if (pixels == nullptr)
            return false;
        if (components == 3)
            sample_kernels::rgbToYcc(pixels, width, sampleAt(0, y), sampleAt(1, y), sampleAt(2, y));
        else
            std::memcpy(sampleAt(0, y), pixels, static_cast<size_t>(width));
        for (int c = 0; c < components; ++c)
            padRow(sampleAt(c, y), width);
    }
    planes.width = width;
    planes.height = height;
    planes.planes.assign(static_cast<size_t>(components), ComponentPlane{width, height, {}});
    for (int c = 0; c < components; ++c) {
        if (smoothing > 0 && height > 0)
            smoothPlane(sampleAt(c, 0), stride, width, height, smoothing);
        ComponentPlane& plane = planes.planes[static_cast<size_t>(c)];
        plane.rows.resize(static_cast<size_t>(height));
        for (int32_t y = 0; y < height; ++y)
            plane.rows[static_cast<size_t>(y)] = sampleAt(c, y);
    }
    planes.storage = std::move(storage);
    return true;
}

YccPlanes YccPlanes::sampledColumns() const
{
    YccPlanes sample;
    sample.storage = storage;
    sample.width = sampleWidthOf(width);
    sample.height = height;
    for (const ComponentPlane& plane : planes) {
        // A chroma plane at half size has half the columns of the sample
        // and half a band's rows in each band.
        const int32_t columns = plane.width < width ? sample.width / 2 : sample.width;
        const int32_t bandRows = plane.height < height ? kSampleBandRows / 2 : kSampleBandRows;
        ComponentPlane rows{columns, plane.height, {}};
        rows.rows.reserve(plane.rows.size());
        for (int32_t y = 0; y < plane.height; ++y)
            rows.rows.push_back(plane.rows[static_cast<size_t>(y)] +
                                static_cast<size_t>(sampleEighthOf(y / bandRows)) * static_cast<size_t>(columns));
        sample.planes.push_back(std::move(rows));
    }
    return sample;
}
