/*
 * Implements the open, decode and close cycle that every format reader shares. open resets the
 * facts and the failure, opens the stream and calls the format's readHeader. decode calls
 * readPixels, sends the final row report and closes. The failure helpers keep only the first cause
 * recorded, so the earliest reason wins. prepareTarget allocates the raster and sorts a failed
 * allocation into the picture's, memory's or the temporary folder's fault.
 */
#include "input/image_reader.h"

#include "input/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

int ImageReader::open(const InputFile& input, PixelImage& target, RowSink* rows)
{
    // Closing first releases the previous file and its library state before the facts are reset.
    close();
    facts_ = PictureFacts{};
    failure_ = FailureCause::none;
    failureDetail_.clear();
    file_ = input.openStream();
    fileSize_ = input.size();
    if (!file_) {
        fail(FailureCause::unreadable, std::strerror(errno));
        close();
        return 0;
    }
    bool headerRead = false;
    // A bad_alloc thrown by the format's code becomes outOfMemory instead of leaving the call.
    try {
        headerRead = readHeader();
    } catch (const std::bad_alloc&) {
        failOutOfMemory("while reading the header");
    }
    if (!headerRead) {
        // readHeader may answer false without recording a cause; this generic one covers that
        // case.
        if (failure_ == FailureCause::none)
            fail(FailureCause::damaged, "the header cannot be read");
        close();
        return 0;
    }
    rows_ = rows;
    target_ = &target;
    open_ = true;
    return 1;
}

int ImageReader::open(const char* path, PixelImage& target, ProgressCallback progress)
{
    close();
    InputFile input;
    // The path overload checks recognition itself, because the InputFile overload assumes its
    // input is already recognised.
    if (!input.open(path) || !recognises(input.head(), input.size())) {
        failure_ = input.failure() != FailureCause::none ? input.failure()
                                                         : FailureCause::unsupportedFormat;
        return 0;
    }
    // The sink is a member so that the pointer handed to open stays valid until decode finishes.
    callbackRows_ = ProgressCallbackSink(progress);
    return open(input, target, progress != nullptr ? &callbackRows_ : nullptr);
}

int ImageReader::decode()
{
    if (!open_)
        return 0;
    bool decoded = false;
    try {
        decoded = readPixels();
    } catch (const std::bad_alloc&) {
        failOutOfMemory("while decoding");
    }
    if (!decoded && failure_ == FailureCause::none)
        fail(FailureCause::damaged, "the picture data cannot be read");
    // The height is clamped to INT32_MAX to fit the row count. For a height of 480 the final
    // report is rowDone(479, 480), which marks every row done.
    const auto rows = static_cast<int32_t>(std::min<uint32_t>(height_, INT32_MAX));
    if (rows_ != nullptr && (decoded || reportsLastRowOnFailure_))
        rows_->rowDone(rows - 1, rows);
    close();
    return decoded ? 1 : 0;
}

int ImageReader::close()
{
    releaseFormat();
    file_.reset();
    fileSize_ = 0;
    rows_ = nullptr;
    target_ = nullptr;
    open_ = false;
    return 1;
}

bool ImageReader::prepareTarget(uint32_t bitsPerPixel, int32_t paletteSize)
{
    // PixelImage takes int32_t sides, so a zero side or one above INT32_MAX is refused before any
    // allocation.
    if (width_ == 0 || height_ == 0 || width_ > INT32_MAX || height_ > INT32_MAX)
        return fail(FailureCause::tooLarge, std::to_string(width_) + " × " + std::to_string(height_) + " pixels");
    PixelImage& target = *target_;
    const auto columns = static_cast<int32_t>(width_);
    const auto rows = static_cast<int32_t>(height_);
    // The same shape is reused without allocating, and its pixels are written over.
    if (target.bitsPerPixel() == bitsPerPixel && target.paletteSize() == paletteSize &&
        target.width() == columns && target.height() == rows)
        return true;
    // errno is cleared so that an error left by an earlier call is not taken for the allocation's.
    errno = 0;
    if (target.allocate(columns, rows, bitsPerPixel, paletteSize))
        return true;
    const int error = errno;
    // A block a raster cannot hold is the picture's fault; a mapping the
    // system refuses, memory's; anything else the temporary folder's.
    if (uint64_t{width_} * height_ * (bitsPerPixel / 8) > INT32_MAX)
        return fail(FailureCause::tooLarge, std::to_string(width_) + " × " + std::to_string(height_) + " pixels");
    if (error == ENOMEM)
        return failOutOfMemory(std::to_string(width_) + " × " + std::to_string(height_) + " pixels");
    return fail(FailureCause::workFolderUnusable, error != 0 ? std::strerror(error) : "no memory");
}

bool ImageReader::refuseVariant(std::string variant)
{
    return fail(FailureCause::unsupportedVariant, std::move(variant));
}

bool ImageReader::failDamaged(std::string what)
{
    return fail(FailureCause::damaged, std::move(what));
}

bool ImageReader::failOutOfMemory(std::string what)
{
    return fail(FailureCause::outOfMemory, std::move(what));
}

bool ImageReader::canvasFitsFrames(uint64_t largestFramePixels)
{
    // Canvases up to 4 megapixels cost at most 16 MiB whatever their frames;
    // beyond that, frames must cover a 64th of the canvas.
    constexpr uint64_t kAlwaysAllowed = uint64_t{1} << 22;
    constexpr uint64_t kLargestCanvasPerFramePixel = 64;
    const uint64_t canvas = uint64_t{width_} * height_;
    // For a canvas of 4096 × 4096 (16,777,216 pixels), 16,777,216 / 64 = 262,144, so its largest
    // frame needs at least 262,144 pixels, for example 512 × 512.
    if (canvas <= kAlwaysAllowed || canvas / kLargestCanvasPerFramePixel <= largestFramePixels)
        return true;
    return refuseVariant("a " + std::to_string(width_) + " × " + std::to_string(height_) +
                         " canvas whose largest frame has " + std::to_string(largestFramePixels) +
                         (largestFramePixels == 1 ? " pixel" : " pixels"));
}

void ImageReader::noteDamage(std::string what)
{
    facts_.damaged = true;
    noteWarning(std::move(what));
}

void ImageReader::noteWarning(std::string warning)
{
    // Duplicates are dropped and the warnings stay in the order first seen.
    if (std::find(facts_.warnings.begin(), facts_.warnings.end(), warning) == facts_.warnings.end())
        facts_.warnings.push_back(std::move(warning));
}

void ImageReader::rowDone(int32_t row) const
{
    if (rows_ != nullptr)
        rows_->rowDone(row, static_cast<int32_t>(height_));
}

bool ImageReader::fail(FailureCause cause, std::string detail)
{
    // Only the first cause is kept; later calls still answer false, so they can serve as return
    // values.
    if (failure_ == FailureCause::none) {
        failure_ = cause;
        failureDetail_ = std::move(detail);
    }
    return false;
}
