/*
 * Holds a whole picture as component planes in one shared buffer, one plane after another, with a
 * pointer per row. readYccPlanes fills them from a YccRows, StoredYccRows hands them out again
 * from the top, and sampledColumns builds a narrower picture pointing into the same buffer.
 */
#include "output/ycc_planes.h"

#include "output/jpeg_huge_pages.h"
#include "output/size_sample.h"

#include <cstring>

void YccPlanes::allocate(int32_t planeWidth, int32_t planeHeight, int components)
{
    const size_t planeBytes = static_cast<size_t>(planeWidth) * static_cast<size_t>(planeHeight);
    // Not zeroed: every sample is written before it is read. Huge pages
    // spare most of the page faults of filling it.
    const size_t bytes = planeBytes * static_cast<size_t>(components);
    storage.reset(new uint8_t[bytes]);
    adviseHugePages(storage.get(), bytes);
    width = planeWidth;
    height = planeHeight;
    // assign replaces any earlier planes, so allocate may run again; the old storage is released
    // once nothing else shares it.
    planes.assign(static_cast<size_t>(components), ComponentPlane{planeWidth, planeHeight, {}});
    for (int c = 0; c < components; ++c) {
        ComponentPlane& plane = planes[static_cast<size_t>(c)];
        plane.rows.resize(static_cast<size_t>(planeHeight));
        for (int32_t y = 0; y < planeHeight; ++y)
            plane.rows[static_cast<size_t>(y)] = storage.get() + planeBytes * static_cast<size_t>(c) +
                                                 static_cast<size_t>(planeWidth) * static_cast<size_t>(y);
    }
}

bool readYccPlanes(YccRows& rows, YccPlanes& planes)
{
    planes.allocate(rows.width(), rows.height(), rows.components());
    const uint8_t* components[3];
    for (int32_t y = 0; y < rows.height(); ++y) {
        // A row that cannot be read stops the copy, leaving the rest of the planes unwritten.
        if (!rows.next(components))
            return false;
        for (int c = 0; c < rows.components(); ++c)
            std::memcpy(planes.row(c, y), components[c], static_cast<size_t>(rows.width()));
    }
    return true;
}

bool StoredYccRows::next(const uint8_t* components[3])
{
    if (nextRow_ >= planes_.height)
        return false;
    for (int c = 0; c < planes_.components(); ++c)
        components[c] = planes_.planes[static_cast<size_t>(c)].rows[static_cast<size_t>(nextRow_)];
    ++nextRow_;
    return true;
}

YccPlanes YccPlanes::sampledColumns() const
{
    YccPlanes sample;
    // Copying the shared_ptr keeps the samples alive as long as the sample lives, even past this
    // object.
    sample.storage = storage;
    sample.width = sampleWidthOf(width);
    sample.height = height;
    for (const ComponentPlane& plane : planes) {
        ComponentPlane rows{sample.width, plane.height, {}};
        rows.rows.reserve(plane.rows.size());
        // Example: with width 4096 the sample is 512 wide; row 40 lies in band 2, eighth 6, so its
        // row starts 3072 samples into the picture's row.
        for (int32_t y = 0; y < plane.height; ++y)
            rows.rows.push_back(plane.rows[static_cast<size_t>(y)] +
                                static_cast<size_t>(sampleEighthOf(y / kSampleBandRows)) *
                                    static_cast<size_t>(sample.width));
        sample.planes.push_back(std::move(rows));
    }
    return sample;
}
