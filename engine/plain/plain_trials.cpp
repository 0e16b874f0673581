/*
 * Finds the highest JPEG quality whose plain libjpeg output fits a byte target. The row source is
 * read once through JpegPlanes into HeldPlanes. A PlainTrials over the held samples then goes to
 * the generic search, which asks for one encoding per quality it tries. Each encoding builds a
 * fresh HeldBands over those samples, either full width or a narrower sample, and runs a new
 * JpegCodec on them. PlainTrials and HeldBands keep references only, so the held planes must
 * outlive the search.
 */
#include "plain/plain_trials.h"

#include "output/jpeg_planes.h"
#include "output/size_sample.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// The picture as libjpeg's DCT takes it (colour converted, smoothed and
// downsampled, see jpeg_planes.h), kept once it has been made: half the
// bytes of the RGB rows, and no trial repeats that work.
class HeldPlanes {
public:
    bool hold(RowSource& rows, int smoothing)
    {
        JpegPlanes planes(rows, smoothing);
        layout_ = planes.layout();
        // Each component stores every band back to back: componentRows rows per band,
        // componentWidth bytes per row.
        for (int c = 0; c < layout_.components; ++c)
            samples_[static_cast<size_t>(c)].resize(static_cast<size_t>(layout_.componentWidth(c)) *
                                                    static_cast<size_t>(layout_.componentRows(c)) *
                                                    static_cast<size_t>(layout_.bands()));
        for (int32_t band = 0; band < layout_.bands(); ++band) {
            // A band that cannot be read ends the hold with false, leaving the samples partly
            // filled.
            if (!planes.nextBand())
                return false;
            for (int c = 0; c < layout_.components; ++c)
                for (int32_t r = 0; r < layout_.componentRows(c); ++r)
                    std::memcpy(row(c, band, r), planes.band()[c][r],
                                static_cast<size_t>(layout_.componentWidth(c)));
        }
        return true;
    }

    const JpegLayout& layout() const { return layout_; }
    uint8_t* row(int component, int32_t band, int32_t r)
    {
        // Rows are numbered across bands. For example, with 16 rows per band, band 2 and row 3
        // give index 35, which is then multiplied by the row width.
        const size_t index = static_cast<size_t>(band) * static_cast<size_t>(layout_.componentRows(component)) +
                             static_cast<size_t>(r);
        return samples_[static_cast<size_t>(component)].data() +
               index * static_cast<size_t>(layout_.componentWidth(component));
    }

private:
    JpegLayout layout_{};
    std::array<std::vector<uint8_t>, 3> samples_;
};

// The held picture as bands to encode: whole, or the sample (`sampled`).
class HeldBands final : public JpegBands {
public:
    HeldBands(HeldPlanes& held, bool sampled)
        : JpegBands(sampleLayout(held.layout(), sampled)), held_(held), sampled_(sampled)
    {
        for (int c = 0; c < layout().components; ++c) {
            pointers_[static_cast<size_t>(c)].resize(static_cast<size_t>(layout().componentRows(c)));
            rows_[static_cast<size_t>(c)] = pointers_[static_cast<size_t>(c)].data();
        }
    }

    bool nextBand() override
    {
        if (next_ >= layout().bands())
            return false;
        // A sampled band starts `eighth` sampled widths into each held row; the whole picture
        // starts at column 0.
        const int32_t eighth = sampled_ ? sampleEighthOf(next_) : 0;
        for (int c = 0; c < layout().components; ++c) {
            // Chroma rows are half as wide as luma rows.
            const int32_t columns = c == 0 ? layout().width : layout().width / 2;
            const size_t offset = static_cast<size_t>(eighth) * static_cast<size_t>(columns);
            for (int32_t r = 0; r < layout().componentRows(c); ++r)
                pointers_[static_cast<size_t>(c)][static_cast<size_t>(r)] = held_.row(c, next_, r) + offset;
        }
        ++next_;
        return true;
    }
    JSAMPIMAGE band() override { return rows_.data(); }

private:
    // Only the width is narrowed; the band count and rows per band stay as held, so a sample still
    // walks every band.
    static JpegLayout sampleLayout(JpegLayout whole, bool sampled)
    {
        if (sampled)
            whole.width = sampleWidthOf(whole.width);
        return whole;
    }

    HeldPlanes& held_;
    bool sampled_;
    int32_t next_ = 0;
    std::array<std::vector<JSAMPROW>, 3> pointers_;
    std::array<JSAMPARRAY, 3> rows_{};
};

// The settings are a copy, so setting the quality here leaves the caller's settings unchanged. The
// bytes are copied out because the codec is destroyed on return. A failed encoding gives nullopt.
std::optional<std::vector<uint8_t>> encodeAt(HeldPlanes& held, bool sampled,
                                             JpegSettings settings, int quality)
{
    HeldBands bands(held, sampled);
    JpegCodec codec;

    settings.quality = quality;
    if (!codec.encode(bands, settings, nullptr))
        return std::nullopt;
    const std::span<const uint8_t> bytes = codec.encoded();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// libjpeg's plain encoder on the held picture.
class PlainTrials final : public QualityTrials {
public:
    PlainTrials(HeldPlanes& held, const JpegSettings& settings) : held_(held), settings_(settings) {}

    int32_t width() const override { return held_.layout().width; }
    double fixedBytes() const override
    {
        return fixedJpegBytes(settings_.iccProfile);
    }
    std::optional<std::vector<uint8_t>> encode(int quality, bool sampled) const override
    {
        return encodeAt(held_, sampled, settings_, quality);
    }

private:
    HeldPlanes& held_;
    const JpegSettings& settings_;
};

} // namespace

QualityChoice highestQualityWithin(RowSource& rows, const JpegSettings& settings,
                                   uint64_t targetBytes)
{
    HeldPlanes held;
    // A source that cannot be fully read yields the unreadable outcome without trying any quality.
    if (!held.hold(rows, settings.smoothing)) {
        QualityChoice unread;
        unread.outcome = QualityChoice::Outcome::unreadable;
        return unread;
    }
    // The trials object lives until the search returns, and the held planes live in this frame for
    // the whole search.
    return highestQualityWithin(PlainTrials(held, settings), targetBytes);
}
