// velmora-convert as a user runs it: naming and placing outputs, the rules
// that protect existing files, messages and exit status.
#include "convert_tool_fixture.h"
#include "format_fixtures.h"
#include "velmora/convert.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A .jpeg input gets its .jpg output in the same folder. The single stdout line carries both names
// and the saving, and stderr stays empty.
TEST_F(ConvertToolTest, OneFileIsWrittenBesideItsInputAndReported)
{
    makePicture("photo.jpeg", 80, 60);
    const ProgramRun result = run({"photo.jpeg"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // The set of names the run left behind is compared whole, so it also shows that nothing else
    // was written beside the input and its output.
    EXPECT_EQ(files(), (Names{"photo.jpeg", "photo.jpg"}));
    expectPicture("photo.jpg", 80, 60);
    EXPECT_NE(result.out.find("photo.jpeg -> photo.jpg: "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("% smaller"), std::string::npos) << result.out;
    // Exactly one newline is expected. A single input gets its own line and no total line, unlike
    // the six-file run below, which adds a total line.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
    EXPECT_EQ(result.err, "");
}

TEST_F(ConvertToolTest, OutputOptionNamesTheFileOrTheFolderOfOneInput)
{
    makePicture("in/photo.jpg");
    fs::create_directory(at("out"));
    // "renamed.jpg" is not an existing folder, so it is taken as the output file's name. "out" was
    // just created as a folder, so the output keeps the input's name inside it.
    EXPECT_EQ(run({"-o", "renamed.jpg", "in/photo.jpg"}).exitStatus, 0);
    EXPECT_EQ(run({"--output", "out", "in/photo.jpg"}).exitStatus, 0);
    EXPECT_EQ(files(), (Names{"in/photo.jpg", "renamed.jpg", "out/photo.jpg"}));
    // makePicture without a size makes a 64 by 48 picture. Both outputs keep that size because no
    // resize option is given.
    expectPicture("renamed.jpg", 64, 48);
    expectPicture("out/photo.jpg", 64, 48);
}

TEST_F(ConvertToolTest, SeveralFilesAreConvertedInParallelIntoAFolder)
{
    const std::vector<std::string> inputs = {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"};
    Names expected;
    for (size_t i = 0; i < inputs.size(); ++i) {
        // The widths are 40, 48, 56 and so on up to 80, different for each file. If three jobs
        // mixed up their inputs, expectPicture below would catch an output written from the wrong
        // file.
        makePicture(inputs[i], 40 + 8 * static_cast<int>(i), 30);
        expected.insert(inputs[i]);
        expected.insert("out/" + inputs[i]);
    }
    fs::create_directory(at("out"));
    std::vector<std::string> arguments = {"-j", "3", "-o", "out"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());

    const ProgramRun result = run(arguments);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(files(), expected);
    for (size_t i = 0; i < inputs.size(); ++i) {
        expectPicture("out/" + inputs[i], 40 + 8 * static_cast<int>(i), 30);
        EXPECT_NE(result.out.find(inputs[i] + " -> out/" + inputs[i] + ": "), std::string::npos)
            << result.out;
    }
    // A line each, and the total.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 7) << result.out;
    // The total is preceded by a newline, so it starts its own line after the six file lines. It
    // gives the count of files converted.
    EXPECT_NE(result.out.find("\n6 files, "), std::string::npos) << result.out;
}

TEST_F(ConvertToolTest, AnExistingOutputIsReplacedOnlyWithForce)
{
    makePicture("photo.jpeg");
    writeFileBytes(at("photo.jpg"), {'k', 'e', 'e', 'p'});

    // Without -f or --update, an existing output stops this input with status 1. The message names
    // both ways to get past the check.
    const ProgramRun refused = run({"photo.jpeg"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.err.find("photo.jpg already exists (--update converts only what is newer, -f replaces it)"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(readFileBytes(at("photo.jpg")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(files(), (Names{"photo.jpeg", "photo.jpg"}));

    for (const char* force : {"-f", "--force"}) {
        // The output is rewritten before each spelling, so each run faces an existing file that is
        // not a picture. expectPicture then shows it was replaced by the 64 by 48 conversion.
        writeFileBytes(at("photo.jpg"), {'o', 'l', 'd'});
        const ProgramRun replaced = run({force, "photo.jpeg"});
        EXPECT_EQ(replaced.exitStatus, 0) << force << replaced.err;
        expectPicture("photo.jpg", 64, 48);
        EXPECT_EQ(files(), (Names{"photo.jpeg", "photo.jpg"}));
    }
}

// Outputs that would land on an input, or on each other's name: the files
// that must stay as they were and what the user is told.
TEST_F(ConvertToolTest, InputsAreNeverReplacedByAccident)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
    };
    // -f does not lift the guard in the first three cases: the default name, the folder ".", and
    // the "./" spelling all resolve to the input itself. The fourth case shows that naming the
    // input with -o is refused without -f, which the next test allows. The last case widens the
    // guard to other inputs: the default output of same.jpeg is same.jpg, which is itself an input
    // of the run.
    const Case cases[] = {
        {"default name is the input", {"-f", "same.jpg"}, "would replace the input itself"},
        {"folder output is the input", {"-f", "-o", ".", "same.jpg"}, "would replace the input itself"},
        {"another spelling of the input", {"-f", "./same.jpg"}, "would replace the input itself"},
        {"explicit output without force", {"-o", "same.jpg", "same.jpg"}, "would replace the input itself"},
        {"output is another input", {"-f", "same.jpeg", "same.jpg"}, "same.jpeg: the output same.jpg would replace the input same.jpg"},
    };
    makePicture("same.jpg");
    makePicture("same.jpeg", 30, 20);
    const auto before = readFileBytes(at("same.jpg"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Only same.jpg's bytes are compared because every case would write over that file. The
        // names check also shows that no output appeared beside it.
        EXPECT_EQ(readFileBytes(at("same.jpg")), before);
        EXPECT_EQ(files(), (Names{"same.jpg", "same.jpeg"}));
    }
}

TEST_F(ConvertToolTest, ExplicitOutputWithForceRecompressesTheInputInPlace)
{
    makePicture("photo.jpg", 96, 64);
    const auto before = readFileBytes(at("photo.jpg"));
    // Naming the input as its own output together with -f is the way to rewrite it in place.
    // Quality 20 makes the new file smaller than the picture it replaces.
    const ProgramRun result = run({"-f", "-q", "20", "-o", "photo.jpg", "photo.jpg"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(files(), (Names{"photo.jpg"}));
    const auto after = readFileBytes(at("photo.jpg"));
    EXPECT_LT(after.size(), before.size());
    expectPicture("photo.jpg", 96, 64);
    // The saving is against the file as it was before, not against itself.
    EXPECT_NE(result.out.find("% smaller"), std::string::npos) << result.out;
    // A saving measured against the new file itself would read 0.0%. Its absence shows the old
    // size was read before the file was replaced.
    EXPECT_EQ(result.out.find(" 0.0% smaller"), std::string::npos) << result.out;
}

// The same file named twice, or by a link and by its name, is one input.
TEST_F(ConvertToolTest, AFileNamedTwiceIsConvertedOnce)
{
    makePicture("a.jpg");
    fs::create_symlink("a.jpg", at("link.jpg"));
    // One file is named three ways: plainly, with ./ in front, and through a symbolic link. They
    // count as one input, so one line is printed and no shared-output error is raised, unlike the
    // next test, where two different files meet at one name.
    const ProgramRun result = run({"-o", "out/", "a.jpg", "./a.jpg", "link.jpg"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
    EXPECT_EQ(files(), (Names{"a.jpg", "link.jpg", "out/a.jpg"}));
}

// Found before anything is written: neither is converted.
TEST_F(ConvertToolTest, InputsSharingAnOutputNameAreAUsageError)
{
    makePicture("a/photo.jpg", 40, 30);
    makePicture("b/photo.jpg", 50, 30);
    makePicture("c.jpg");
    makePicture("c.jpeg", 20, 10);
    fs::create_directory(at("out"));
    const Names before = files();
    // Both clashes are reported in a single message, each with its shared output. Status 2 marks
    // this as a usage error rather than a failed conversion.
    const ProgramRun result = run({"-o", "out", "a/photo.jpg", "b/photo.jpg", "c.jpg", "c.jpeg"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("inputs would be written to the same output, so nothing was converted: "
                              "a/photo.jpg and b/photo.jpg to out/photo.jpg; c.jpg and c.jpeg to out/c.jpg"),
              std::string::npos)
        << result.err;
    // The file set is the same as before the run, so neither member of either pair was converted,
    // and neither was the other input.
    EXPECT_EQ(files(), before);
}

// A failed conversion leaves nothing under the output's name and no
// temporary file, and the other files of the run are still converted.
TEST_F(ConvertToolTest, FailuresLeaveNoFileBehindAndAreNamedInWords)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
    };
    // good.jpeg and blocked.jpeg are valid pictures, so their failures come only from where the
    // output would go. notes.png is 5000 bytes of 'x': its name claims PNG but its content is not
    // a picture. Each case runs alone and must fail with status 1 and print nothing on stdout.
    const Case cases[] = {
        {"missing input", {"missing.png"}, "missing.png: not found"},
        {"not a picture", {"notes.png"}, "notes.png: not a supported picture format"},
        {"a folder as input", {"folder.png"}, "folder.png: is a folder, not a picture"},
        {"output folder missing", {"-o", "nowhere/x.jpg", "good.jpeg"}, "cannot create a file in nowhere"},
        {"output is a folder", {"-f", "blocked.jpeg"}, "the output blocked.jpg is a folder"},
        {"a named pipe in place", {"--in-place", "pipe.jpg"}, "pipe.jpg: not a regular file"},
    };
    makePicture("good.jpeg");
    makePicture("blocked.jpeg");
    writeFileBytes(at("notes.png"), std::vector<uint8_t>(5000, 'x'));
    fs::create_directory(at("folder.png"));
    fs::create_directory(at("blocked.jpg"));
    // mkfifo makes a named pipe called pipe.jpg that only the owner may read and write. The
    // --in-place case must refuse it as not a regular file.
    ASSERT_EQ(mkfifo(at("pipe.jpg").c_str(), 0600), 0);
    // This set is taken once, after all fixtures exist. Every failing case must leave it
    // unchanged, so no partial output and no temporary file may survive a failure.
    const Names before = files();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(files(), before);
    }

    // Two failing inputs and one good input share two jobs. The run still ends with status 1, yet
    // good.jpg is written and reported.
    const ProgramRun mixed = run({"-j", "2", "notes.png", "missing.png", "good.jpeg"});
    EXPECT_EQ(mixed.exitStatus, 1);
    Names after = before;
    after.insert("good.jpg");
    EXPECT_EQ(files(), after);
    EXPECT_NE(mixed.out.find("good.jpeg -> good.jpg"), std::string::npos) << mixed.out;
}

// Output names longer than a file name may be are each refused for that
// reason, not taken for one and the same output.
TEST_F(ConvertToolTest, OutputNamesTooLongForTheSystemAreEachRefusedByTheirCause)
{
    // 254 bytes each; their .jpg names have 256.
    const std::string first = std::string(252, 'a') + ".b";
    const std::string second = std::string(252, 'b') + ".b";
    makePicture(first);
    makePicture(second);
    // Each output name is 252 + 4 = 256 bytes, one more than the usual 255-byte limit for a file
    // name. The write of each output therefore fails with the system's "File name too long" text.
    const ProgramRun result = run({first, second});
    EXPECT_EQ(result.exitStatus, 1);
    for (const auto& input : {first, second}) {
        const std::string output = input.substr(0, 252) + ".jpg";
        EXPECT_NE(result.err.find(input + ": cannot write " + output + ": File name too long"),
                  std::string::npos)
            << result.err;
    }
    // The two refused names must not be compared as if they were one output. No line may say that
    // one input's output is also the output of the other.
    EXPECT_EQ(result.err.find("also the output of"), std::string::npos) << result.err;
    EXPECT_EQ(files(), (Names{first, second}));
}

// A name with control characters is shown escaped, so that each file keeps
// one line and nothing in a name acts on the terminal; other characters of
// any language stay as they are.
TEST_F(ConvertToolTest, NamesAreShownOnOneLineWithControlCharactersEscaped)
{
    struct Case {
        std::string name;
        std::string shown;
    };
    // \n, \t and \r are shown as C-style escapes. ESC (0x1b) and DEL (0x7f) become \x hex.
    // "\xc2\x9b" is the UTF-8 form of the C1 control U+009B, so both of its bytes are escaped. A
    // lone 0xff is never valid UTF-8. A backslash is doubled, so a real backslash cannot be read
    // as the start of an escape. The last case shows accented and Chinese characters passing
    // through unchanged.
    const Case cases[] = {
        {"line\nbreak", "line\\nbreak"},
        {"tab\there", "tab\\there"},
        {"carriage\rreturn", "carriage\\rreturn"},
        {"escape\x1b[31mred", "escape\\x1b[31mred"},
        {"delete\x7f", "delete\\x7f"},
        {"c1 \xc2\x9b control", "c1 \\xc2\\x9b control"},
        {"not utf-8 \xff", "not utf-8 \\xff"},
        {"back\\slash", "back\\\\slash"},
        {"fête 照片", "fête 照片"},
    };
    fs::create_directory(at("out"));
    std::vector<std::string> arguments = {"-o", "out"};
    for (const auto& c : cases) {
        makePicture(c.name + ".jpeg", 16, 16);
        arguments.push_back(c.name + ".jpeg");
    }
    // This input is never created and has a newline in its name. It makes the run exit with status
    // 1 and produces the only stderr line.
    arguments.push_back("missing\nfile.png");

    const ProgramRun result = run(arguments);
    EXPECT_EQ(result.exitStatus, 1);
    // A line each, and the total.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), std::ssize(cases) + 1) << result.out;
    for (const auto& c : cases)
        EXPECT_NE(result.out.find(c.shown + ".jpeg -> out/" + c.shown + ".jpg: "), std::string::npos)
            << result.out;
    EXPECT_EQ(result.err, "velmora-convert: missing\\nfile.png: not found\n");

    // Names quoted inside a failure's reason too.
    const ProgramRun again = run(arguments);
    // On the second run every output already exists. Each of the nine inputs fails with "already
    // exists", and the missing file fails again, giving nine plus one lines on stderr.
    EXPECT_EQ(std::count(again.err.begin(), again.err.end(), '\n'), std::ssize(cases) + 1) << again.err;
    EXPECT_NE(again.err.find("line\\nbreak.jpeg: out/line\\nbreak.jpg already exists"),
              std::string::npos)
        << again.err;
}

TEST_F(ConvertToolTest, UsageErrorsExitWithTwoAndConvertNothing)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Quality must be 1 to 100, smoothing 0 to 100 and jobs 1 to 1024. "7x" shows that trailing
    // characters are rejected. The empty cases check only the start of the message. For
    // "99999999999999M", even at a million bytes per M the value passes 2^64 (about 1.8e19). The
    // background cases are five hex digits, seven hex digits, a non-hex letter and an empty value.
    const Case cases[] = {
        {{}, "no input file given"},
        {{"-q", "0", "a.jpeg"}, "quality must be 1 to 100, not '0'"},
        {{"--quality", "101", "a.jpeg"}, "quality must be 1 to 100, not '101'"},
        {{"-q", "7x", "a.jpeg"}, "quality must be 1 to 100, not '7x'"},
        {{"-q", "", "a.jpeg"}, "quality must be 1 to 100"},
        {{"-s", "-1", "a.jpeg"}, "smoothing must be 0 to 100, not '-1'"},
        {{"--smoothing=101", "a.jpeg"}, "smoothing must be 0 to 100, not '101'"},
        {{"-j", "0", "a.jpeg"}, "jobs must be 1 to 1024, not '0'"},
        {{"--bogus", "a.jpeg"}, "bogus"},
        {{"a.jpeg", "-q"}, "requires an argument"},
        {{"-o", "", "a.jpeg"}, "the output path is empty"},
        {{"-o", "single.jpg", "a.jpeg", "b.jpeg"}, "with several inputs, -o must name a folder (single.jpg is not one)"},
        {{"-o", "absent/", "a.jpeg"}, "output folder absent/ does not exist"},
        {{"--width", "0", "a.jpeg"}, "width must be a number of pixels, not '0'"},
        {{"--height", "12.5", "a.jpeg"}, "height must be a number of pixels, not '12.5'"},
        {{"--target-size", "300XB", "a.jpeg"}, "target size must be a number of bytes"},
        {{"--target-size", "K", "a.jpeg"}, "not 'K'"},
        {{"--target-size", "-5", "a.jpeg"}, "not '-5'"},
        {{"--target-size", "0", "a.jpeg"}, "not '0'"},
        {{"--target-size", "99999999999999M", "a.jpeg"}, "not '99999999999999M'"},
        {{"--background", "red", "a.jpeg"}, "the background must be #rrggbb, rrggbb, white or black, not 'red'"},
        {{"--background", "#1ea0e", "a.jpeg"}, "not '#1ea0e'"},
        {{"--background", "1ea0e6f", "a.jpeg"}, "not '1ea0e6f'"},
        {{"--background", "1ea0g6", "a.jpeg"}, "not '1ea0g6'"},
        {{"--background", "", "a.jpeg"}, "the background must be"},
    };
    // Both pictures exist, so the failures come only from the arguments. b.jpeg is needed for the
    // case that gives two inputs with a file name as -o.
    makePicture("a.jpeg");
    makePicture("b.jpeg");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Every usage error ends with the pointer to --help. Status 2 sets these apart from the
        // status 1 of failed conversions.
        EXPECT_NE(result.err.find("Try 'velmora-convert --help'"), std::string::npos);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(files(), (Names{"a.jpeg", "b.jpeg"}));
    }
}

// A flat block of (200, 100, 40) at alpha 128: colour * 128 / 255 +
// background * 127 / 255, worked out by hand for each background.
TEST_F(ConvertToolTest, BackgroundTakesEachFormItNames)
{
    // The picture is 16 by 16 with four channels per pixel. The fourth channel is the alpha that
    // the background is mixed under.
    TestPicture block{16, 16, 4, {}};
    for (int i = 0; i < 16 * 16; ++i)
        block.pixels.insert(block.pixels.end(), {200, 100, 40, 128});
    // Colour type 6 is PNG's RGB with alpha, so the 128 alpha reaches the converter.
    writeFileBytes(at("alpha.png"), makePng(block, {.colourType = 6}));
    struct Case {
        std::vector<std::string> arguments;
        std::array<int, 3> expected;
    };
    // Worked sums: 200·128/255 ≈ 100.4, 100·128/255 ≈ 50.2 and 40·128/255 ≈ 20.1. White adds
    // 255·127/255 = 127, giving (227, 177, 147); black adds nothing. #1ea0e6 is (30, 160, 230),
    // which adds 14.9, 79.7 and 114.5, giving about (115, 130, 135).
    const std::array<int, 3> overWhite{227, 177, 147}, overBlack{100, 50, 20}, overColour{115, 130, 135};
    // The empty argument list shows that white is the default. The "=" form and upper-case hex
    // digits are accepted like the plain form.
    const Case cases[] = {
        {{}, overWhite},
        {{"--background", "white"}, overWhite},
        {{"--background", "black"}, overBlack},
        {{"--background", "#1ea0e6"}, overColour},
        {{"--background=1ea0e6"}, overColour},
        {{"--background", "1EA0E6"}, overColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        auto arguments = c.arguments;
        // Quality 100 and smoothing 0 keep the JPEG loss within the tolerance of 3. -f lets each
        // case overwrite the out.jpg left by the case before.
        arguments.insert(arguments.end(), {"-q", "100", "-s", "0", "-f", "-o", "out.jpg", "alpha.png"});
        const ProgramRun result = run(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const TestPicture out = decodeJpegFixture(at("out.jpg"));
        ASSERT_EQ(out.channels, 3);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out.pixel(8, 8)[k], c.expected[k], 3) << "channel " << k;
    }
}

TEST_F(ConvertToolTest, SettingsReachTheEncoder)
{
    makePicture("photo.jpeg", 128, 96);
    struct Case {
        std::vector<std::string> arguments;
        const char* output;
    };
    // Each case writes its own output from the same 128 by 96 input, so sizes and decoded pixels
    // can be compared after all the runs.
    const Case cases[] = {
        {{"-o", "default.jpg"}, "default.jpg"},
        {{"-q", "20", "-o", "q20.jpg"}, "q20.jpg"},
        {{"--fast", "-o", "fast.jpg"}, "fast.jpg"},
        {{"--fast", "--no-optimise", "-o", "standard.jpg"}, "standard.jpg"},
        {{"--no-optimise", "-o", "default-standard.jpg"}, "default-standard.jpg"},
        {{"--progressive", "-o", "progressive.jpg"}, "progressive.jpg"},
        {{"--subsampling", "444", "-o", "444.jpg"}, "444.jpg"},
        {{"-g", "-o", "gray.jpg"}, "gray.jpg"},
        {{"--grayscale", "-s", "0", "-o", "gray-sharp.jpg"}, "gray-sharp.jpg"},
        {{"-s", "100", "-o", "smooth.jpg"}, "smooth.jpg"},
    };
    for (const auto& c : cases) {
        auto arguments = c.arguments;
        arguments.push_back("photo.jpeg");
        ASSERT_EQ(run(arguments).exitStatus, 0) << c.output;
    }
    const auto size = [&](const char* name) { return readFileBytes(at(name)).size(); };
    EXPECT_EQ(jpegComponentCount(at("default.jpg")), 3);
    EXPECT_EQ(jpegComponentCount(at("gray.jpg")), 1);
    EXPECT_EQ(jpegComponentCount(at("gray-sharp.jpg")), 1);
    EXPECT_LT(size("q20.jpg"), size("default.jpg"));
    // The default output is smaller than the --fast one, so the default path does more than the
    // plain encoder.
    EXPECT_LT(size("default.jpg"), size("fast.jpg"));
    // Optimised Huffman tables and progressive scans change the coding,
    // never the pixels.
    EXPECT_LT(size("fast.jpg"), size("standard.jpg"));
    // --no-optimise alone also makes the default output larger, which shows optimisation is on by
    // default.
    EXPECT_LT(size("default.jpg"), size("default-standard.jpg"));
    EXPECT_EQ(meanAbsoluteDifference(decodeJpegFixture(at("fast.jpg")),
                                     decodeJpegFixture(at("standard.jpg"))),
              0.0);
    EXPECT_EQ(meanAbsoluteDifference(decodeJpegFixture(at("default.jpg")),
                                     decodeJpegFixture(at("progressive.jpg"))),
              0.0);
    // 4:4:4 keeps full-resolution colour, and its file is larger, which shows the default
    // subsamples colour.
    EXPECT_GT(size("444.jpg"), size("default.jpg"));
    // The plain encoder writes 4:2:0 baseline only.
    EXPECT_NE(run({"--fast", "--progressive", "-o", "no.jpg", "photo.jpeg"}).exitStatus, 0);
    EXPECT_NE(run({"--fast", "--subsampling", "444", "-o", "no.jpg", "photo.jpeg"}).exitStatus, 0);
    // 411 is not among the subsampling values accepted by either encoder.
    EXPECT_NE(run({"--subsampling", "411", "-o", "no.jpg", "photo.jpeg"}).exitStatus, 0);
    // Smoothing changes pixels: -s 100 differs from the default, and -s 0 in grey differs from the
    // default grey, so the default smoothing is neither 0 nor 100.
    EXPECT_GT(meanAbsoluteDifference(decodeJpegFixture(at("default.jpg")),
                                     decodeJpegFixture(at("smooth.jpg"))),
              0.0);
    EXPECT_GT(meanAbsoluteDifference(decodeJpegFixture(at("gray.jpg")),
                                     decodeJpegFixture(at("gray-sharp.jpg"))),
              0.0);
}

TEST_F(ConvertToolTest, SizeControlsShowWhatTheyChose)
{
    makePicture("photo.jpeg", 240, 160);
    // Stored on its side: a turn is said as a turn, and a resize starts
    // from the upright size.
    writeJpegFixture(at("turned.jpeg"), makeGradientPicture(240, 160), {.exif = exifWithOrientation(6)});
    struct Case {
        const char* input;
        std::vector<std::string> arguments;
        int width, height;
        const char* noted; // on the file's line, or null for nothing in brackets
        uintmax_t largest;
    };
    // Width 60 scales 240×160 by a quarter, giving 60×40. Width 300 alone would allow 300×200 and
    // height 100 alone 150×100; only the smaller fits both. Width 1000 would enlarge, so the size
    // is kept and nothing is shown in brackets. 2K means 2048 bytes. EXIF orientation 6 means the
    // stored picture is on its side, so upright it is 160×240, and width 80 gives 80×120.
    const Case cases[] = {
        {"photo.jpeg", {"--width", "60"}, 60, 40, "(240×160 → 60×40)", 0},
        {"photo.jpeg", {"--height", "100", "--width", "300"}, 150, 100, "(240×160 → 150×100)", 0},
        {"photo.jpeg", {"--width", "1000"}, 240, 160, nullptr, 0},
        {"photo.jpeg", {"--target-size", "2K"}, 240, 160, "(quality ", 2048},
        {"photo.jpeg", {"--target-size", "1500", "--width", "120"}, 120, 80, "(240×160 → 120×80, quality ", 1500},
        {"turned.jpeg", {}, 160, 240, "(turned upright)", 0},
        {"turned.jpeg", {"--width", "80"}, 80, 120, "(turned upright, 160×240 → 80×120)", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments) + c.input);
        // Both outputs are removed first, so the size check never reads an output left by an
        // earlier case.
        fs::remove(at("photo.jpg"));
        fs::remove(at("turned.jpg"));
        auto arguments = c.arguments;
        arguments.insert(arguments.end(), {"-f", c.input});
        const ProgramRun result = run(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        expectPicture(fs::path(c.input).replace_extension(".jpg").string(), c.width, c.height);
        if (c.noted != nullptr) {
            EXPECT_NE(result.out.find(c.noted), std::string::npos) << result.out;
        } else {
            EXPECT_EQ(result.out.find('('), std::string::npos) << result.out;
        }
        if (c.largest != 0) {
            // Only the photo.jpeg cases set a largest size, so reading photo.jpg here is always
            // the output of the current case.
            EXPECT_LE(fs::file_size(at("photo.jpg")), c.largest);
        }
    }

    fs::remove(at("photo.jpg"));
    fs::remove(at("turned.jpg"));
    // 200 bytes is below what quality 1 gives for this picture. The run fails with status 1,
    // writes no file, and points to --width as the way to shrink further.
    const ProgramRun unreachable = run({"--target-size", "200", "photo.jpeg"});
    EXPECT_EQ(unreachable.exitStatus, 1);
    EXPECT_NE(unreachable.err.find("cannot reach the target size: even quality 1 gives"),
              std::string::npos)
        << unreachable.err;
    EXPECT_NE(unreachable.err.find("--width"), std::string::npos) << unreachable.err;
    EXPECT_EQ(files(), (Names{"photo.jpeg", "turned.jpeg"}));
}

// What the engine reports reaches the user by the file's name: damage,
// salvage, the page of a multi-page file, refusals by size and kind.
TEST_F(ConvertToolTest, WhatTheEngineReportsIsSaidWithTheFileName)
{
    makePicture("whole.jpg", 64, 64);
    std::vector<uint8_t> half = readFileBytes(at("whole.jpg"));
    // Keeping only the first half of a valid 64 by 64 JPEG makes its data stop partway through.
    half.resize(half.size() / 2);
    writeFileBytes(at("cut.jpeg"), half);
    writeTiff(at("pages.tif"), {makeGradientPicture(20, 10), makeGradientPicture(8, 8)});
    // Colour type 2 is 8-bit RGB. 30000 × 30000 = 900,000,000 pixels, over the default limit of
    // 268435456 (16384²) named in the message. Only 64 bytes of data follow, so the refusal must
    // come before any decoding.
    writeFileBytes(at("huge.png"), makeRawPng(30000, 30000, 8, 2, std::vector<uint8_t>(64, 0)));
    std::vector<uint8_t> twelveBit = readFileBytes(at("whole.jpg"));
    // 0xFF 0xC0 is the baseline start-of-frame marker and two length bytes follow it, so offset 4
    // holds the sample precision, set here to 12. Only the first marker found is changed.
    for (size_t i = 0; i + 4 < twelveBit.size(); ++i)
        if (twelveBit[i] == 0xFF && twelveBit[i + 1] == 0xC0) {
            twelveBit[i + 4] = 12;
            break;
        }
    writeFileBytes(at("deep.jpeg"), twelveBit);
    // Wider than a JPEG may be.
    writeFileBytes(at("wide.png"), makeRawPng(70000, 2, 8, 0, std::vector<uint8_t>(2 * 70001, 0)));
    // A PNG whose header fails its check: nothing to salvage.
    std::vector<uint8_t> badHeader = makePng(makeGradientPicture(4, 4));
    badHeader[findPngChunk(badHeader, "IHDR") + 8 + 13] ^= 0xFF; // the CRC's first byte
    writeFileBytes(at("bad-header.png"), badHeader);
    struct Case {
        std::vector<std::string> arguments;
        int exitStatus;
        const char* out; // on stdout, or null for nothing
        const char* err; // on stderr, or null for nothing
    };
    // The first page of pages.tif is 20 by 10, and the output says which page it is. --max-pixels
    // 100 is below 20 × 10 = 200. Each wide.png row is a filter byte plus 70000 grey bytes, hence
    // 2 × 70001 bytes. 70000 is over JPEG's 65500 a side. --width 1000 makes the height 2 × 1000 /
    // 70000, under one pixel, which the expected line shows as 1.
    const Case cases[] = {
        {{"cut.jpeg"}, 1, nullptr, "velmora-convert: cut.jpeg: damaged: data ends early (--salvage writes what decodes)"},
        {{"--salvage", "cut.jpeg"}, 0, "cut.jpeg -> cut.jpg", "velmora-convert: cut.jpeg: warning: data ends early"},
        {{"pages.tif"}, 0, "(page 1 of 2)", nullptr},
        {{"huge.png"}, 1, nullptr,
         "velmora-convert: huge.png: too large: 30000 × 30000 pixels, limit 268435456 (see --max-pixels)"},
        {{"--max-pixels", "100", "pages.tif"}, 1, nullptr, "pages.tif: too large: 20 × 10 pixels, limit 100"},
        {{"deep.jpeg"}, 1, nullptr, "deep.jpeg: unsupported kind of picture: 12-bit JPEG"},
        {{"wide.png"}, 1, nullptr,
         "wide.png: too large for JPEG: 70000 × 2 pixels, which allows at most 65500 a side "
         "(shrink it with --width/--height)\n"},
        {{"--width", "1000", "wide.png"}, 0, "(70000×2 → 1000×1)", nullptr},
        // --salvage was given: no hint at it.
        {{"--salvage", "bad-header.png"}, 1, nullptr,
         "velmora-convert: bad-header.png: damaged: the header cannot be read\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        auto arguments = c.arguments;
        // -f goes first in every case, so an existing output is never the reason a case fails.
        arguments.insert(arguments.begin(), "-f");
        const ProgramRun result = run(arguments);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
        if (c.out != nullptr) {
            EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
        } else {
            EXPECT_EQ(result.out, "");
        }
        if (c.err != nullptr) {
            EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        } else {
            EXPECT_EQ(result.err, "");
        }
    }
}

TEST_F(ConvertToolTest, HelpExplainsEveryOptionAndVersionIsShown)
{
    const ProgramRun help = run({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    for (const char* option : {"--quality", "--smoothing", "--grayscale", "--no-optimise",
                               "--output", "--jobs", "--force", "--help", "--version", "-q,",
                               "-s,", "-g,", "-o,", "-j,", "-f,", "-h,", "--width",
                               "--height", "--target-size", "--allow-larger", "--in-place",
                               "--suffix", "-r,", "--recursive", "--files-from", "-0,", "--null",
                               "--update", "--no-keep-date", "--keep-metadata", "--keep-gps",
                               "-n,", "--dry-run", "--quiet", "-v,", "--verbose", "--json",
                               "--background", "--salvage", "--max-pixels", "Exit status"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    // -h must print exactly the --help text.
    EXPECT_EQ(run({"-h"}).out, help.out);
    // The formats are written in from the readers' declarations and the
    // text wrapped around them: every one named, no line too long.
    std::string flowing = help.out;
    std::replace(flowing.begin(), flowing.end(), '\n', ' ');
    // Newlines become spaces so a list wrapped over several lines can be searched as one string.
    // The list runs from "INPUT picture (" to the next ")", and every name from readableFormats()
    // must appear in it.
    const size_t listStart = flowing.find("INPUT picture (");
    ASSERT_NE(listStart, std::string::npos);
    const std::string list = flowing.substr(listStart, flowing.find(')', listStart) - listStart);
    for (const PictureFormat& format : readableFormats())
        EXPECT_NE(list.find(format.name), std::string::npos) << format.name << " not in " << list;
    // Each line is measured from one newline to the next, and a last line with no newline is
    // measured to the end of the text. The limit counts bytes, not characters.
    for (size_t start = 0, end = 0; start < help.out.size(); start = end + 1) {
        end = std::min(help.out.find('\n', start), help.out.size());
        EXPECT_LE(end - start, 78u) << help.out.substr(start, end - start);
    }

    const ProgramRun version = run({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    // rfind from position 0 can only match at the start, so this checks that the version text
    // begins with the program name and a space.
    EXPECT_EQ(version.out.rfind("velmora-convert ", 0), 0u) << version.out;
}

} // namespace
