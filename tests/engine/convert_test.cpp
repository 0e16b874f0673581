/*
 * Exercises the JPEG conversion engine through two entry points: ConvertToJpeg, which returns a
 * bare result code, and convertImage, which takes a ConversionRequest and returns a
 * ConversionReport carrying a cause and the refused setting. Each test writes its sources into a
 * per-test temporary folder with the fixture helpers. It then checks result codes and decoded
 * output, and that a failed conversion either leaves an existing destination byte for byte as it
 * was or creates none. Further tests cover recognising sources by their leading bytes, header-only
 * probing with memory estimates, progress callbacks, cancellation and the encoder thread count.
 */
#include "velmora/convert.h"
#include "format_fixtures.h"
#include "image_fixtures.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <filesystem>
#include <sys/resource.h>
#include <thread>

namespace {

// Every test starts from a fresh 96x64 gradient JPEG at source_ inside the temporary folder, so
// tests may overwrite or truncate it freely.
class ConvertTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        source_ = temp_.file("source.jpg");
        writeJpegFixture(source_, makeGradientPicture(96, 64));
    }
    std::string source_;
};

// Table of refusals for ConvertToJpeg, whose third argument is the grayscale switch, fourth the
// quality and sixth the smoothing. Null pointers, quality outside 1..100 and smoothing outside
// 0..100 give kInvalidArguments. An empty or nonexistent path passes that check and answers
// kSourceMissing instead.
TEST_F(ConvertTest, ArgumentsAreCheckedBeforeAnyFileIsTouched)
{
    const std::string out = temp_.file("out.jpg");
    writeFileBytes(out, {'k', 'e', 'e', 'p'});
    struct Case {
        const char* name;
        const char* source;
        const char* destination;
        int quality, smoothing, result;
    };
    const Case cases[] = {
        {"absent source", nullptr, out.c_str(), 70, 10, kInvalidArguments},
        {"absent destination", source_.c_str(), nullptr, 70, 10, kInvalidArguments},
        {"quality 0", source_.c_str(), out.c_str(), 0, 10, kInvalidArguments},
        {"quality 101", source_.c_str(), out.c_str(), 101, 10, kInvalidArguments},
        {"smoothing -1", source_.c_str(), out.c_str(), 70, -1, kInvalidArguments},
        {"smoothing 101", source_.c_str(), out.c_str(), 70, 101, kInvalidArguments},
        {"empty source", "", out.c_str(), 70, 10, kSourceMissing},
        {"missing source", "/nonexistent/picture.jpg", out.c_str(), 70, 10, kSourceMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConvertToJpeg(c.source, c.destination, 0, c.quality, 1, c.smoothing), c.result);
        // The destination was seeded with "keep" and must still hold exactly those bytes after
        // every case, so no refusal may open or truncate it.
        EXPECT_EQ(readFileBytes(out), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    }
}


// A caller words a refusal by the setting it names, so the report must name
// the first wrong one and not a later one the request also holds wrongly.
TEST_F(ConvertTest, AnInvalidRequestNamesTheFirstSettingItRefuses)
{
    const std::string out = temp_.file("out.jpg");
    struct Case {
        const char* name;
        std::function<void(ConversionRequest&)> spoil;
        InvalidSetting named;
    };
    // The two-fault cases fix the order of checks: quality before smoothing, and smoothing before
    // the size box. With fast set, asking for a subsampling or for progressive output is itself
    // refused, naming that setting.
    const Case cases[] = {
        {"quality below", [](ConversionRequest& r) { r.quality = kQualityRange.lowest - 1; },
         InvalidSetting::quality},
        {"quality above, smoothing too",
         [](ConversionRequest& r) {
             r.quality = kQualityRange.highest + 1;
             r.smoothing = -1;
         },
         InvalidSetting::quality},
        {"smoothing above, box too",
         [](ConversionRequest& r) {
             r.smoothing = kSmoothingRange.highest + 1;
             r.maxWidth = -1;
         },
         InvalidSetting::smoothing},
        {"plain encoder with a subsampling",
         [](ConversionRequest& r) {
             r.fast = true;
             r.subsampling = ChromaSubsampling::none;
         },
         InvalidSetting::subsampling},
        {"plain encoder, progressive",
         [](ConversionRequest& r) {
             r.fast = true;
             r.progressive = true;
         },
         InvalidSetting::progressive},
        {"negative height", [](ConversionRequest& r) { r.maxHeight = -5; }, InvalidSetting::sizeBox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionRequest request;
        request.sourcePath = source_;
        request.destinationPath = out;
        // Each case starts from a request holding only the two paths, and then breaks it in its
        // own way.
        c.spoil(request);
        const ConversionReport report = convertImage(request);
        EXPECT_EQ(report.result, kInvalidArguments);
        EXPECT_EQ(report.cause, FailureCause::invalidSettings);
        EXPECT_EQ(report.invalidSetting, c.named);
        // The destination is never created by a refused request, not even as an empty file.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // A request with only its paths set must pass validation, which shows that every default
    // setting lies inside its range.
    ConversionRequest valid;
    valid.sourcePath = source_;
    valid.destinationPath = out;
    EXPECT_EQ(convertImage(valid).invalidSetting, InvalidSetting::none);
}
// The ends of both ranges are accepted, in every pairing. Checking the decoded width of 96
// confirms that a real picture was written, not just a success code.
TEST_F(ConvertTest, QualityAndSmoothingLimitsAreInclusive)
{
    const std::string out = temp_.file("out.jpg");
    for (const auto& [quality, smoothing] : {std::pair{1, 0}, {100, 100}, {1, 100}, {100, 0}}) {
        SCOPED_TRACE(testing::Message() << quality << "/" << smoothing);
        EXPECT_EQ(ConvertToJpeg(source_.c_str(), out.c_str(), 0, quality, 1, smoothing), kConverted);
        EXPECT_EQ(decodeJpegFixture(out).width, 96);
    }
}

// Only the value 1 yields a single-component file. 0, 2 and -1 are neither refused nor treated as
// gray; each gives three components.
TEST_F(ConvertTest, OnlyGrayscaleOneGivesAGrayFile)
{
    const std::string out = temp_.file("out.jpg");
    for (const auto& [grayscale, components] : {std::pair{1, 1}, {0, 3}, {2, 3}, {-1, 3}}) {
        SCOPED_TRACE(grayscale);
        ASSERT_EQ(ConvertToJpeg(source_.c_str(), out.c_str(), grayscale, 70, 1, 10), kConverted);
        EXPECT_EQ(jpegComponentCount(out), components);
    }
}

// At quality 90 with smoothing 0, the re-encoded picture must decode to within a mean absolute
// difference of 3.0 of the source's decode.
TEST_F(ConvertTest, RecompressedJpegStaysCloseToItsSource)
{
    const std::string out = temp_.file("out.jpg");
    ASSERT_EQ(ConvertToJpeg(source_.c_str(), out.c_str(), 0, 90, 1, 0), kConverted);
    EXPECT_LT(meanAbsoluteDifference(decodeJpegFixture(out), decodeJpegFixture(source_)), 3.0);
}

// An empty destination gives kWriteFailed, unlike an empty source, which gives kSourceMissing. A
// destination inside an absent folder also fails, and that folder is not created along the way.
TEST_F(ConvertTest, WriteFailuresAnswerMinusFour)
{
    EXPECT_EQ(ConvertToJpeg(source_.c_str(), "", 0, 70, 1, 10), kWriteFailed);
    EXPECT_EQ(ConvertToJpeg(source_.c_str(), temp_.file("missing/out.jpg").c_str(), 0, 70, 1, 10), kWriteFailed);
    EXPECT_FALSE(std::filesystem::exists(temp_.file("missing")));
}

// A plain text file, a JPEG signature followed by junk, an empty file and a folder all exist, so
// they get past the missing-source check but answer kSourceUnreadable. The seeded "old"
// destination survives each of them.
TEST_F(ConvertTest, UnreadableSourcesAnswerMinusThreeAndLeaveTheDestinationAlone)
{
    const std::string out = temp_.file("out.jpg");
    writeFileBytes(out, {'o', 'l', 'd'});
    const std::string text = temp_.file("notes.txt");
    writeFileBytes(text, {'h', 'e', 'l', 'l', 'o'});
    const std::string fakeJpeg = temp_.file("fake.jpg");
    writeFileBytes(fakeJpeg, {0xFF, 0xD8, 'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
    const std::string empty = temp_.file("empty.jpg");
    writeFileBytes(empty, {});

    for (const std::string& path : {text, fakeJpeg, empty, temp_.path()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ConvertToJpeg(path.c_str(), out.c_str(), 0, 70, 1, 10), kSourceUnreadable);
        EXPECT_EQ(readFileBytes(out), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
}

// The writer encodes rows while the reader is still decoding later ones; a
// reader that fails after some rows, or after the last one, must still leave
// the destination as it was.
TEST_F(ConvertTest, DecodeFailuresAfterSomeRowsLeaveTheDestinationUntouched)
{
    const TestPicture picture = makeGradientPicture(64, 48);
    // Takes the bytes by value, so each case truncates its own copy and the original encodings
    // stay whole.
    const auto cut = [](std::vector<uint8_t> bytes, size_t keep) {
        bytes.resize(keep);
        return bytes;
    };
    // Both BMP row orders are covered, because a bottom-up file delivers its rows in reverse of
    // the order they are encoded.
    const std::vector<uint8_t> topDownBmp = makeBmp(picture, {.topDown = true});
    const std::vector<uint8_t> bottomUpBmp = makeBmp(picture);
    const std::vector<uint8_t> png = makePng(picture);
    const std::vector<uint8_t> interlacedPng = makePng(picture, {.interlaced = true});
    std::vector<uint8_t> badEndPng = png;
    badEndPng.back() ^= 0xFF; // the CRC of IEND, after every row has been read

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"top-down bmp cut in half", cut(topDownBmp, topDownBmp.size() / 2)},
        {"bottom-up bmp cut in half", cut(bottomUpBmp, bottomUpBmp.size() / 2)},
        {"png cut in its data", cut(png, png.size() * 2 / 3)},
        {"interlaced png cut in its data", cut(interlacedPng, interlacedPng.size() * 2 / 3)},
        {"png with a damaged end chunk", badEndPng},
    };
    // The source has no extension, so the reader must be chosen from the file's contents.
    const std::string source = temp_.file("source"), out = temp_.file("out.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Source and destination are rewritten for every case, so each one starts from the "old"
        // destination.
        writeFileBytes(source, c.bytes);
        writeFileBytes(out, {'o', 'l', 'd'});
        EXPECT_EQ(ConvertToJpeg(source.c_str(), out.c_str(), 0, 70, 1, 10), kSourceUnreadable);
        EXPECT_EQ(readFileBytes(out), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
}

// Unlike the cut BMP and PNG files above, a JPEG cut to two thirds of its length still converts,
// and the output keeps the full height of 64 rows.
TEST_F(ConvertTest, TruncatedJpegStillConverts)
{
    std::vector<uint8_t> bytes = readFileBytes(source_);
    bytes.resize(bytes.size() * 2 / 3);
    writeFileBytes(source_, bytes);
    const std::string out = temp_.file("out.jpg");
    EXPECT_EQ(ConvertToJpeg(source_.c_str(), out.c_str(), 0, 70, 1, 10), kConverted);
    EXPECT_EQ(decodeJpegFixture(out).height, 64);
}

// Runs in a child process: with files capped far below the picture's pixel
// block, the pixel store cannot be created.
[[noreturn]] void convertWithTinyFileLimit(const std::string& source, const std::string& out)
{
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which by default kills the process. Ignoring it
    // makes the oversized write fail with an error that the converter can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // The soft and hard caps are both set to 1024 bytes.
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The child reports through its exit status: 0 only if the conversion answered
    // kSourceUnreadable, 1 for any other result.
    std::exit(ConvertToJpeg(source.c_str(), out.c_str(), 0, 70, 1, 10) == kSourceUnreadable ? 0 : 1);
}

// The JPEG reader has accepted the file but cannot decode it: that is -3,
// with nothing left behind.
TEST_F(ConvertTest, FailedPixelStoreAnswersMinusThreeAndLeavesNoFile)
{
    const std::string out = temp_.file("out.jpg");
    // EXPECT_EXIT runs the call in a separate process, so the file-size cap and the ignored signal
    // never reach the rest of the test run. The existence check after it runs in the parent.
    EXPECT_EXIT(convertWithTinyFileLimit(source_, out), testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Four threads convert at once. Each thread has its own source width (200, 210, 220, 230) and odd
// threads ask for gray, so output swapped or mixed between threads would show up as a wrong width
// or channel count.
TEST_F(ConvertTest, ConversionsOnSeveralThreadsAtOnceAreIndependent)
{
    constexpr int kThreads = 4;
    std::vector<std::string> sources, outputs;
    for (int t = 0; t < kThreads; ++t) {
        sources.push_back(temp_.file("in" + std::to_string(t) + ".jpg"));
        outputs.push_back(temp_.file("out" + std::to_string(t) + ".jpg"));
        writeJpegFixture(sources[t], makeGradientPicture(200 + 10 * t, 150));
    }
    // Each thread writes only its own slot, and the results are read only after every join.
    std::vector<int> results(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            results[t] = ConvertToJpeg(sources[t].c_str(), outputs[t].c_str(), t % 2, 80, 1, 10);
        });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(results[t], kConverted);
        const TestPicture out = decodeJpegFixture(outputs[t]);
        EXPECT_EQ(out.width, 200 + 10 * t);
        EXPECT_EQ(out.channels, t % 2 ? 1 : 3);
    }
}

// A caller that asks is told how far the conversion is, through its own
// context and on its own thread: rising, once per value, up to 100, also for
// a picture turned by its orientation (read whole before it is encoded) and
// one read in passes.
TEST_F(ConvertTest, ProgressRisesToOneHundredThroughTheCallersContext)
{
    // The turned source carries orientation 6, so the whole picture must be read before encoding
    // starts. The interlaced PNG delivers its rows in several passes.
    struct Case {
        const char* name;
        std::string source;
    };
    const TestPicture picture = makeGradientPicture(300, 200);
    const std::string turned = temp_.file("turned.jpg");
    JpegFixtureOptions sideways;
    sideways.exif = exifWithOrientation(6);
    writeJpegFixture(turned, picture, sideways);
    const std::string interlaced = temp_.file("interlaced.png");
    PngFixtureOptions passes;
    passes.interlaced = true;
    writeFileBytes(interlaced, makePng(picture, passes));
    const std::string plain = temp_.file("plain.jpg");
    writeJpegFixture(plain, picture);

    for (const Case& item : {Case{"plain", plain}, Case{"turned", turned},
                             Case{"interlaced", interlaced}}) {
        SCOPED_TRACE(item.name);
        struct Reports {
            // The id is taken when the struct is built on the test's thread, which is the thread
            // that calls convertImage.
            std::thread::id caller = std::this_thread::get_id();
            std::vector<int> percents;
            bool elsewhere = false;
        } reports;
        ConversionRequest request;
        request.sourcePath = item.source;
        request.destinationPath = temp_.file(std::string(item.name) + ".out.jpg");
        request.progressContext = &reports;
        // The lambda captures nothing and reaches its state only through the context pointer that
        // the request hands back.
        request.progress = [](void* context, int percent) {
            auto* to = static_cast<Reports*>(context);
            // Latches once any callback arrives on another thread, so a single stray call fails
            // the check below.
            to->elsewhere = to->elsewhere || std::this_thread::get_id() != to->caller;
            to->percents.push_back(percent);
        };
        ASSERT_EQ(convertImage(request).result, kConverted);
        ASSERT_FALSE(reports.percents.empty());
        // Strictly rising: no value is followed by one as low or lower.
        EXPECT_EQ(std::adjacent_find(reports.percents.begin(), reports.percents.end(),
                                     std::greater_equal<int>()),
                  reports.percents.end());
        EXPECT_GE(reports.percents.front(), 0);
        EXPECT_EQ(reports.percents.back(), 100);
        EXPECT_GT(reports.percents.size(), 10u);
        EXPECT_FALSE(reports.elsewhere);
    }
}

// Choosing files by their first bytes: the name says nothing, and nothing is
// decoded, so a JPEG cut short is still a JPEG.
TEST_F(ConvertTest, SourcesAreRecognisedByTheirFirstBytes)
{
    // photo.png holds JPEG bytes and is still a JPEG. The 200-byte cut still starts like a JPEG.
    // picture.jpg holds a PNG, so it is another picture. A hundred 'x' bytes and an empty file are
    // not pictures. A folder and a missing path both count as unopenable.
    const auto jpeg = readFileBytes(source_);
    writeFileBytes(temp_.file("photo.png"), jpeg);
    writeFileBytes(temp_.file("cut.jpg"), std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 200));
    writeFileBytes(temp_.file("picture.jpg"), makePng(makeGradientPicture(8, 8)));
    writeFileBytes(temp_.file("notes.jpg"), std::vector<uint8_t>(100, 'x'));
    writeFileBytes(temp_.file("empty.jpg"), {});
    std::filesystem::create_directory(temp_.file("folder.jpg"));
    const std::pair<const char*, SourceKind> cases[] = {
        {"source.jpg", SourceKind::jpeg},       {"photo.png", SourceKind::jpeg},
        {"cut.jpg", SourceKind::jpeg},          {"picture.jpg", SourceKind::otherPicture},
        {"notes.jpg", SourceKind::notPicture},  {"empty.jpg", SourceKind::notPicture},
        {"folder.jpg", SourceKind::unopenable}, {"missing.jpg", SourceKind::unopenable},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(recogniseSource(temp_.file(name)), kind) << name;
}

// One look at a source before converting it: what it is, its sizes as
// stored and upright, its frames, and the memory its conversion needs, read
// from the header without decoding anything.
TEST_F(ConvertTest, AProbeTellsWhatASourceIsAndWhatItsConversionNeeds)
{
    // 64 << 20 is 67,108,864 bytes, the fixed part of every memory estimate below.
    constexpr uint64_t kWorkingSet = uint64_t{64} << 20;
    const std::string sideways = temp_.file("sideways.jpg");
    writeJpegFixture(sideways, makeGradientPicture(640, 480), {.exif = exifWithOrientation(6)});
    const std::string pages = temp_.file("pages.tif");
    writeTiff(pages, {makeGradientPicture(40, 30), makeGradientPicture(20, 10), makeGradientPicture(8, 8)});
    const auto jpeg = readFileBytes(source_);
    writeFileBytes(temp_.file("cut.jpg"), std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20));
    writeFileBytes(temp_.file("notes.png"), std::vector<uint8_t>(100, 'x'));
    struct Case {
        const char* name;
        std::string path;
        ConversionRequest settings;
        SourceKind kind;
        bool readable;
        const char* format;
        uint32_t width, height, uprightWidth, uprightHeight;
        int32_t frames;
        uint64_t memory;
    };
    // The expected memory follows from the table. For the turned 640x480 JPEG it is six bytes per
    // stored pixel, 1,843,200 plus the working set; the plain encoder needs three, 921,600 plus
    // the working set. A pixelLimit of 1000 is below 307,200 pixels, so only the working set is
    // counted, while a limit of 0 counts everything. The TIFF reports its first page, 40*30*6 =
    // 7,200 plus the working set, and three frames. Unreadable sources report zero sizes and one
    // frame.
    const Case cases[] = {
        {"turned JPEG", sideways, {}, SourceKind::jpeg, true, "JPEG", 640, 480, 480, 640, 1,
         640 * 480 * 6 + kWorkingSet},
        {"the plain encoder holds no more than the picture", sideways, {.fast = true}, SourceKind::jpeg,
         true, "JPEG", 640, 480, 480, 640, 1, 640 * 480 * 3 + kWorkingSet},
        {"refused before decoding", sideways, {.pixelLimit = 1000}, SourceKind::jpeg, true, "JPEG", 640,
         480, 480, 640, 1, kWorkingSet},
        {"no limit", sideways, {.pixelLimit = 0}, SourceKind::jpeg, true, "JPEG", 640, 480, 480, 640, 1,
         640 * 480 * 6 + kWorkingSet},
        {"pages", pages, {}, SourceKind::otherPicture, true, "TIFF", 40, 30, 40, 30, 3,
         40 * 30 * 6 + kWorkingSet},
        {"header cut short", temp_.file("cut.jpg"), {}, SourceKind::jpeg, false, "JPEG", 0, 0, 0, 0, 1,
         kWorkingSet},
        {"not a picture", temp_.file("notes.png"), {}, SourceKind::notPicture, false, "", 0, 0, 0, 0, 1,
         kWorkingSet},
        {"missing", temp_.file("missing.jpg"), {}, SourceKind::unopenable, false, "", 0, 0, 0, 0, 1,
         kWorkingSet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's settings are copied and only the path is added, so each
        // designated-initializer request keeps its defaults everywhere else.
        ConversionRequest request = c.settings;
        request.sourcePath = c.path;
        const SourceProbe probe = probeSource(request);
        EXPECT_EQ(probe.kind, c.kind);
        EXPECT_EQ(probe.readable, c.readable);
        EXPECT_EQ(probe.format, c.format);
        EXPECT_EQ(probe.width, c.width);
        EXPECT_EQ(probe.height, c.height);
        EXPECT_EQ(probe.uprightWidth, c.uprightWidth);
        EXPECT_EQ(probe.uprightHeight, c.uprightHeight);
        EXPECT_EQ(probe.frames, c.frames);
        EXPECT_EQ(probe.memoryNeeded, c.memory);
    }
}

// A cancel flag stops every encoder between its bands, also in the middle
// of a target-size search, and nothing is written; a flag already set stops
// the conversion before the source is opened.
TEST_F(ConvertTest, ACancelledConversionWritesNothing)
{
    const std::string source = temp_.file("large.png");
    // The picture is large and grainy, so encoding spans enough bands for a flag raised partway
    // through to stop it before the end.
    writeFileBytes(source, makePng(makeGrainyPicture(600, 400)));
    struct Case {
        const char* name;
        ConversionRequest settings;
        int cancelAtPercent; // -1: before it starts
        // Progress is half decoding, half encoding. Stopped, the encoder
        // takes a band more at most, so its half stays below 20 while the
        // reader goes on to its end; the size trials start once every row
        // is read.
        int progressBelow;
    };
    const Case cases[] = {
        {"default encoder", {}, 30, 75},
        {"plain encoder", {.fast = true}, 30, 75},
        {"default encoder's size trials", {.targetBytes = 20000}, 60, 101},
        {"plain encoder's size trials", {.targetBytes = 20000, .fast = true}, 60, 101},
        {"before it starts", {}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Cancel {
            std::atomic<bool> flag{false};
            int atPercent;
            int highest = -1;
        } cancel{false, c.cancelAtPercent};
        // The braces always start the flag false. This assignment sets it true for the -1 case, so
        // the conversion begins already cancelled and its highest value stays -1, below 0, meaning
        // no progress was reported at all.
        cancel.flag = c.cancelAtPercent < 0;
        ConversionRequest request = c.settings;
        request.sourcePath = source;
        request.destinationPath = temp_.file("out.jpg");
        request.cancel = &cancel.flag;
        request.progressContext = &cancel;
        request.progress = [](void* context, int percent) {
            auto* to = static_cast<Cancel*>(context);
            // Progress rises strictly, so the last value seen is also the highest.
            to->highest = percent;
            // Raises the flag from inside the callback once progress reaches the case's threshold;
            // the encoder notices it at its next band.
            if (percent >= to->atPercent)
                to->flag = true;
        };
        const ConversionReport report = convertImage(request);
        // A cancellation is reported with the write-failure code, and the cause field is what
        // tells it apart from a real write failure.
        EXPECT_EQ(report.result, kWriteFailed);
        EXPECT_EQ(report.cause, FailureCause::cancelled);
        EXPECT_FALSE(std::filesystem::exists(request.destinationPath));
        // In the size-trial cases the bound is 101, so any progress value passes and only the
        // cancelled result and the absent file are checked.
        EXPECT_LT(cancel.highest, c.progressBelow);
    }
}

// The default encoder shares its bands among the threads the request gives
// it, and the bytes do not depend on how many.
TEST_F(ConvertTest, TheRequestSaysHowManyThreadsEncode)
{
    const std::string source = temp_.file("grainy.png");
    writeFileBytes(source, makePng(makeGrainyPicture(300, 200)));
    std::vector<std::vector<uint8_t>> outputs;
    // One and three encoder threads must yield identical bytes, so the way the bands are shared
    // out leaves no mark on the output.
    for (const int threads : {1, 3}) {
        ConversionRequest request;
        request.sourcePath = source;
        request.destinationPath = temp_.file("out" + std::to_string(threads) + ".jpg");
        request.threads = threads;
        ASSERT_EQ(convertImage(request).result, kConverted);
        outputs.push_back(readFileBytes(request.destinationPath));
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    ConversionRequest none;
    none.sourcePath = source;
    none.destinationPath = temp_.file("none.jpg");
    // Zero threads is refused as an invalid setting rather than falling back to some default.
    none.threads = 0;
    EXPECT_EQ(convertImage(none).cause, FailureCause::invalidSettings);
}

} // namespace
