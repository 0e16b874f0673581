// What every reader of the chain promises, and the state they all share.
//
// A reader is asked first whether it recognises a file by its first bytes;
// that question is a pure function of those bytes and the file's size, so
// the chain can put it to every reader without opening anything. Only the
// reader that says yes opens the file: open reads the header (size, layout,
// orientation, colour profile) and allocates nothing for pixels, so that a
// caller can refuse a picture by its size before it costs anything. decode
// then fills the target picture, reporting rows as they are finished, and
// ends closed. What the reader learnt besides pixels stays readable in
// facts() and failure() until the next open.
#pragma once

#include "input/picture_facts.h"
#include "input/progress.h"
#include "input/reader_io.h"
#include "pixel_image.h"
#include "velmora/vocabulary.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class InputFile;

class ImageReader {
public:
    virtual ~ImageReader() = default;
    ImageReader(const ImageReader&) = delete;
    ImageReader& operator=(const ImageReader&) = delete;

    // Whether the file whose first bytes are `head` (up to
    // InputFile::kHeadLength) and whose size is `fileSize` is of this
    // reader's format. No side effects.
    virtual bool recognises(std::span<const uint8_t> head, uint64_t fileSize) const = 0;

    // Reads the header of `input`, which this reader recognises. 1 when the
    // picture can be decoded; 0 leaves the reader closed, with failure() set.
    // decode reports each finished row to `rows`, when given.
    int open(const InputFile& input, PixelImage& target, RowSink* rows);
    // The same for a path, reporting rows to `progress`: 0 as well when the
    // reader does not recognise the file.
    int open(const char* path, PixelImage& target, ProgressCallback progress);
    // Fills the target, top row first unless rowsFinalInOrder() says
    // otherwise. Always ends closed.
    int decode();
    // Gives back the file and the library state. Always 1; repeatable.
    int close();

    // Whether a progress report for row r means rows 0 to r are final.
    virtual bool rowsFinalInOrder() const { return true; }
    // Asks decode to keep what it can of damaged data instead of failing.
    void setSalvage(bool salvage) { salvage_ = salvage; }
    // Between open and decode: the picture is wanted no larger than it must
    // be to cover width x height (as stored, before any turning). A reader
    // that can decode smaller for less work (JPEG's scaled inverse DCT) does
    // so, and width() and height() then give the size it will decode; the
    // others decode at full size.
    virtual void preferSizeAtLeast(uint32_t, uint32_t) {}
    // Between open and decode: the caller turns the picture upright by
    // facts().orientation. A reader that can do that for less (JPEG, in its
    // DCT blocks) then does it itself, as decodesUpright() says; the others,
    // and every reader not asked, decode the picture as stored.
    virtual void preferUpright() {}
    // After open, preferUpright and preferSizeAtLeast: whether decode fills
    // the target already turned, in the upright size (width() and height()
    // give the stored size until decode starts).
    virtual bool decodesUpright() const { return false; }

    // The size the header declares, or the smaller one decode will give.
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    const PictureFacts& facts() const { return facts_; }
    FailureCause failure() const { return failure_; }
    const std::string& failureDetail() const { return failureDetail_; }

protected:
    ImageReader() = default;

    // The format's own steps. readHeader reads from file_ and sets width_,
    // height_ and facts_; readPixels fills *target_; releaseFormat gives
    // back the library state (it may be called when nothing is held).
    virtual bool readHeader() = 0;
    virtual bool readPixels() = 0;
    virtual void releaseFormat() {}

    // Gets the target into the declared size with this depth (its pixels are
    // written over when it already has that shape). On failure records why.
    bool prepareTarget(uint32_t bitsPerPixel, int32_t paletteSize);
    // Records why the picture cannot be read; answers false for `return`.
    bool refuseVariant(std::string variant);
    bool failDamaged(std::string what);
    // The memory a library or the system refused: not the file's fault.
    bool failOutOfMemory(std::string what);
    // For animations: false (with the variant refused) when the canvas is far
    // larger than the largest of its frames, which would make a few bytes of
    // file cost a canvas of gigabytes to show a frame of a few pixels.
    bool canvasFitsFrames(uint64_t largestFramePixels);
    // Notes a defect that decode could live with.
    void noteDamage(std::string what);
    void noteWarning(std::string warning);
    void rowDone(int32_t row) const;

    StdioFile file_;
    // The length of the open file.
    uint64_t fileSize_ = 0;
    PixelImage* target_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    PictureFacts facts_;
    bool salvage_ = false;
    // Whether a failed decode still ends with the report of the last row.
    bool reportsLastRowOnFailure_ = true;

private:
    bool fail(FailureCause cause, std::string detail);

    RowSink* rows_ = nullptr;
    // The sink of a reader opened by path, for the caller's callback.
    ProgressCallbackSink callbackRows_{nullptr};
    bool open_ = false;
    FailureCause failure_ = FailureCause::none;
    std::string failureDetail_;
};
