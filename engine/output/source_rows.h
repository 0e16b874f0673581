// The first half of every conversion: the source file's picture as the
// output stage takes it. The reader decodes on a thread of its own while the
// rows it has finished are handed on upright, in gray or RGB, transparency
// over the background, and fitted inside the request's box, so that
// decoding and encoding overlap.
#pragma once

#include "input/input_file.h"
#include "input/image_reader.h"
#include "output/decoded_rows.h"
#include "output/output_rows.h"
#include "output/resized_rows.h"
#include "pixel_image.h"
#include "velmora/convert.h"

#include <memory>
#include <optional>
#include <thread>

// What a conversion does with a file whose data is damaged.
enum class DamagePolicy {
    refuse,     // fail it
    salvage,    // ask the reader for what it can decode, and use that
    asDesigned, // use it when the reader decodes it anyway, as ConvertToJpeg always did
};

class SourceRows {
public:
    SourceRows(const ConversionRequest& request, DamagePolicy damage);
    // Waits for the decoding thread.
    ~SourceRows() = default;
    SourceRows(const SourceRows&) = delete;
    SourceRows& operator=(const SourceRows&) = delete;

    // Opens the source, checks it against the request and starts decoding.
    // False when nothing can be read, with `report` failed; otherwise the
    // report holds the format and the sizes in.
    bool start(ConversionReport& report);

    // The rows to encode (valid after a successful start). Rows a reader
    // failed to decode come back null.
    RowSource& rows() { return *output_; }
    const PictureFacts& facts() const { return reader_->facts(); }
    // The Exif orientation the rows were turned by.
    int orientation() const { return upright_->orientation(); }

    // Waits for the decode to end. False when it failed, or found damage the
    // policy refuses, with `report` failed.
    bool finish(ConversionReport& report);

private:
    PictureSize outputSize();

    const ConversionRequest& request_;
    const DamagePolicy damage_;
    InputFile input_;
    std::unique_ptr<ImageReader> reader_;
    PixelImage image_;
    DecodedRows decoded_{image_};
    bool decodedWhole_ = false;
    std::optional<OutputRows> upright_;
    std::optional<ResizedRows> resized_;
    RowSource* output_ = nullptr;
    // Last: joined before everything it uses is destroyed.
    std::jthread decoding_;
};

// Sets `report` to the failure and returns it.
ConversionReport& failReport(ConversionReport& report, int result, FailureCause cause,
                             std::string detail = {});
