// A whole picture held as YCbCr (or gray) component planes, for the
// target-size search, which encodes the same picture at several qualities,
// and for the chroma the default encoder keeps until it has chosen the
// subsampling.
#pragma once

#include "output/ycc_rows.h"

#include <cstdint>
#include <memory>
#include <vector>

struct ComponentPlane {
    int32_t width = 0;
    int32_t height = 0;
    // One pointer a row, `width` samples each; the samples live in the
    // planes' storage.
    std::vector<const uint8_t*> rows;
};

struct YccPlanes {
    int32_t width = 0;
    int32_t height = 0;
    // Y, Cb, Cr, or Y alone, each the picture's size.
    std::vector<ComponentPlane> planes;
    // Shared, so that a sample of the rows can point into the same samples.
    std::shared_ptr<uint8_t[]> storage;

    int components() const { return static_cast<int>(planes.size()); }

    // Planes of `components` planes of width x height, their samples
    // uninitialised; std::bad_alloc when the memory could not be had.
    void allocate(int32_t width, int32_t height, int components);
    uint8_t* row(int component, int32_t y)
    {
        return const_cast<uint8_t*>(planes[static_cast<size_t>(component)].rows[static_cast<size_t>(y)]);
    }

    // The target-size search's sample (size_sample.h) as a picture of its
    // own, pointing into the same samples.
    YccPlanes sampledColumns() const;
};

// Reads every row of `rows` into `planes`. False when a row could not be
// read; std::bad_alloc when the memory could not be had.
bool readYccPlanes(YccRows& rows, YccPlanes& planes);

// The rows of planes, from the top.
class StoredYccRows final : public YccRows {
public:
    explicit StoredYccRows(const YccPlanes& planes) : planes_(planes) {}

    int32_t width() const override { return planes_.width; }
    int32_t height() const override { return planes_.height; }
    int components() const override { return planes_.components(); }
    bool next(const uint8_t* components[3]) override;

private:
    const YccPlanes& planes_;
    int32_t nextRow_ = 0;
};
