// velmora-convert over whole folders: walking them, mirroring them into
// another folder, in place and beside the inputs, keeping dates, JPEGs that
// would grow, reports for people and programs, pipes, lists and resumed runs.
#include "convert_tool_fixture.h"
#include "format_fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// 2001-02-03 04:05:06 UTC, and a nanosecond part, which dates must keep too.
constexpr timespec kInputDate = {981173106, 123456789};

// Builds one picture library and reads file dates and bytes, so each test can compare the work
// folder before and after a run. Dates go down to the nanosecond throughout, since the tool must
// keep that part too.
class ConvertLibraryTest : public ConvertToolTest {
protected:
    // lib/
    //   notes.txt          not a picture: skipped quietly
    //   top.png            converted to top.jpg
    //   a/photo.jpg        a JPEG that shrinks
    //   a/b/grow.jpg       a JPEG whose result would be larger: kept
    //   a/b/loop -> ../..  a symbolic link loop
    //   link-to-a -> a     a second way into a folder already walked
    void makeTree() const
    {
        // create_directories makes lib, lib/a and lib/a/b in one call, so every file below has its
        // folder.
        fs::create_directories(at("lib/a/b"));
        writeFileBytes(at("lib/notes.txt"), Bytes(3000, 'x'));
        writeFileBytes(at("lib/top.png"), makePng(makeGradientPicture(40, 30)));
        // Written at quality 98, so writing it again at the default quality (70, as the verbose
        // case shows) gives fewer bytes.
        writeJpegFixture(at("lib/a/photo.jpg"), makeGradientPicture(96, 64), {.quality = 98});
        // Written at a low quality, it grows when written again at the default.
        writeFileBytes(at("grow.png"), makePng(makeGradientPicture(96, 64)));
        // The tool itself makes grow.jpg at quality 15. An ASSERT failing here returns only from
        // makeTree, not from the test that called it.
        ASSERT_EQ(run({"-q", "15", "-o", "lib/a/b/grow.jpg", "grow.png"}).exitStatus, 0);
        // The PNG was only a source for grow.jpg, so the work folder is left holding the tree
        // alone.
        fs::remove(at("grow.png"));
        // lib/a/b/../.. is lib itself, so a walk that followed this link would come round to where
        // it started.
        fs::create_directory_symlink("../..", at("lib/a/b/loop"));
        // No case expects an output under link-to-a, so a walk without -L must not follow this
        // link either.
        fs::create_directory_symlink("a", at("lib/link-to-a"));
        // Dates are set last, after every write, so each of the four inputs carries kInputDate
        // when a run starts.
        for (const char* name : {"lib/notes.txt", "lib/top.png", "lib/a/photo.jpg", "lib/a/b/grow.jpg"})
            setDate(name, kInputDate);
    }

    // Sets the access and modification times of a file to the same value. A failed ASSERT here
    // returns only from this helper.
    void setDate(const std::string& name, const timespec& date) const
    {
        // utimensat takes the access time first and the modification time second. Flags 0 follows
        // a link to its target.
        const timespec times[2] = {date, date};
        ASSERT_EQ(utimensat(AT_FDCWD, at(name).c_str(), times, 0), 0) << name;
    }

    timespec dateOf(const std::string& name) const
    {
        // status starts zeroed, and only st_mtim, with its nanosecond part, is handed back.
        struct stat status{};
        stat(at(name).c_str(), &status);
        return status.st_mtim;
    }

    // Every regular file under the work folder (links not followed) with its bytes.
    std::map<std::string, Bytes> contents() const
    {
        // symlink_status judges each name without following links. The loop and link-to-a are
        // therefore neither counted nor read through.
        std::map<std::string, Bytes> files;
        for (const std::string& name : ConvertToolTest::files())
            if (fs::is_regular_file(fs::symlink_status(at(name))))
                files.emplace(name, readFileBytes(at(name)));
        return files;
    }
};

// Both fields must match, so a date that lost its nanoseconds fails the test.
bool sameDate(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Each command line over a fresh tree: which files it writes (with which
// date), which inputs it changes, what stays as it was, and what it says.
TEST_F(ConvertLibraryTest, FoldersAreWalkedAndWrittenWhereAsked)
{
    // One command line and everything it must leave behind. Each field is checked against a fresh
    // tree.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitStatus;
        // A name is "written" when it exists after the run but not before. Names that vanish land
        // in neither set.
        Names written;              // new files
        Names changed;              // inputs whose bytes changed
        // Fragments, not whole lines. Each one is looked for after the end of the previous match,
        // so their order counts.
        std::vector<std::string> said; // on stdout, in this order
        std::string complaint;      // on stderr, or empty for nothing
        // Changed inputs are always expected to keep kInputDate. This flag covers only new files.
        bool inputDate;             // written files carry the input's date
    };
    // Three pictures make up the total. notes.txt is not counted among them; it is reported as "1
    // other file skipped".
    const std::string total3 = "3 files, ";
    // In the JSON case the "complaint" is total3: the summary goes to stderr, while stdout holds
    // one JSON object per file. In the in-place case only photo.jpg changes, top.png stays beside
    // a new top.jpg, and grow.jpg stays as it was.
    const Case cases[] = {
        {"mirrored into a new folder, lines in input order",
         {"-r", "-j", "3", "-o", "out", "lib"}, 0,
         {"out/top.jpg", "out/a/photo.jpg", "out/a/b/grow.jpg"}, {},
         {"lib/top.png -> out/top.jpg: ", "lib/a/photo.jpg -> out/a/photo.jpg: ",
          "lib/a/b/grow.jpg -> out/a/b/grow.jpg: ", "kept as it was", total3,
          "1 kept as it was, 1 other file skipped\n"}, "", true},
        {"beside the inputs with a suffix", {"-r", "--suffix", "_small", "lib"}, 0,
         {"lib/top_small.jpg", "lib/a/photo_small.jpg", "lib/a/b/grow_small.jpg"}, {},
         {"lib/top.png -> lib/top_small.jpg: "}, "", true},
        {"in place", {"-r", "--in-place", "lib"}, 0, {"lib/top.jpg"}, {"lib/a/photo.jpg"},
         {"lib/a/photo.jpg -> lib/a/photo.jpg: ", "lib/a/b/grow.jpg -> lib/a/b/grow.jpg: ",
          "kept as it was"}, "", true},
        {"current dates", {"-r", "--no-keep-date", "-o", "out", "lib"}, 0,
         {"out/top.jpg", "out/a/photo.jpg", "out/a/b/grow.jpg"}, {}, {total3}, "", false},
        {"larger results allowed", {"-r", "--allow-larger", "-o", "out", "lib"}, 0,
         {"out/top.jpg", "out/a/photo.jpg", "out/a/b/grow.jpg"}, {},
         {"lib/a/b/grow.jpg -> out/a/b/grow.jpg: ", "% larger\n", total3}, "", true},
        {"dry run", {"-r", "-n", "-o", "out", "lib"}, 0, {}, {},
         {"lib/top.png -> out/top.jpg: would be written, ", "lib/a/b/grow.jpg -> out/a/b/grow.jpg: ",
          "would be kept as it is", "3 files, ", "2 would be written, 1 would be kept as it is, 1 other file skipped"},
         "", true},
        {"verbose", {"-r", "-v", "-o", "out", "lib"}, 0,
         {"out/top.jpg", "out/a/photo.jpg", "out/a/b/grow.jpg"}, {},
         {"lib/top.png -> out/top.jpg: ", " smaller (PNG 8-bit RGB, 40×30, quality 70, 4:2:0 (soft colour), ", " s)\n"},
         "", true},
        {"quiet", {"-r", "--quiet", "-o", "out", "lib"}, 0,
         {"out/top.jpg", "out/a/photo.jpg", "out/a/b/grow.jpg"}, {}, {}, "", true},
        {"JSON", {"-r", "--json", "-o", "out", "lib"}, 0,
         {"out/top.jpg", "out/a/photo.jpg", "out/a/b/grow.jpg"}, {},
         {R"({"input": "lib/top.png", "output": "out/top.jpg", "status": "converted", "format": "PNG", )",
          R"("width_in": 40, "height_in": 30, "width": 40, "height": 30, "quality": 70, "subsampling": "4:2:0", "subsampling_reason": "soft colour", )",
          R"({"input": "lib/a/photo.jpg", "output": "out/a/photo.jpg", "status": "converted", "format": "JPEG", )",
          R"({"input": "lib/a/b/grow.jpg", "output": "out/a/b/grow.jpg", "status": "kept", )"},
         total3, true},
        {"beside the inputs, where JPEGs would replace themselves", {"-r", "lib"}, 1, {"lib/top.jpg"}, {},
         {"lib/top.png -> lib/top.jpg: "},
         "lib/a/photo.jpg: the output lib/a/photo.jpg would replace the input itself", true},
        {"a folder without -r", {"lib"}, 1, {}, {}, {}, "lib: is a folder, not a picture", true},
    };
    // Every case starts from a tree made anew, so no case sees another's outputs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all deletes a symbolic link itself and does not follow it, so the loop link
        // cannot make the removal run forever.
        fs::remove_all(at("lib"));
        fs::remove_all(at("out"));
        makeTree();
        const auto before = contents();
        const ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;

        const auto after = contents();
        Names written, changed;
        // Compares the two snapshots name by name. A name missing before is new; the same name
        // with other bytes is changed.
        for (const auto& [name, bytes] : after) {
            const auto old = before.find(name);
            if (old == before.end())
                written.insert(name);
            else if (old->second != bytes)
                changed.insert(name);
        }
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(changed, c.changed);
        // Every written file must decode as a JPEG, and its date must match the input's date
        // exactly when the case keeps dates.
        for (const std::string& name : written) {
            EXPECT_EQ(sameDate(dateOf(name), kInputDate), c.inputDate) << name;
            EXPECT_FALSE(decodeJpegFixture(at(name)).pixels.empty()) << name;
        }
        for (const std::string& name : changed)
            EXPECT_TRUE(sameDate(dateOf(name), kInputDate)) << name;
        // A JPEG that would grow is copied byte for byte, unless allowed.
        if (written.contains("out/a/b/grow.jpg") && c.arguments[1] != "--allow-larger") {
            EXPECT_EQ(after.at("out/a/b/grow.jpg"), before.at("lib/a/b/grow.jpg"));
        }

        // Where the next fragment's search begins. It moves only past fragments that were found,
        // so one missing fragment does not hide the others.
        size_t from = 0;
        for (const std::string& text : c.said) {
            const size_t found = result.out.find(text, from);
            EXPECT_NE(found, std::string::npos) << text << "\nin\n" << result.out;
            if (found != std::string::npos)
                from = found + text.size();
        }
        // A case with no expected fragments demands a stdout that is completely empty, as in the
        // quiet case.
        if (c.said.empty()) {
            EXPECT_EQ(result.out, "");
        }
        if (c.complaint.empty()) {
            EXPECT_EQ(result.err, "");
        } else {
            // Only a part of stderr is matched, so wording around the complaint may change freely.
            EXPECT_NE(result.err.find(c.complaint), std::string::npos) << result.err;
        }
    }
}

// The output folder lies inside the folder being walked. Neither the first run nor a second one
// may take the first run's outputs for inputs.
TEST_F(ConvertLibraryTest, AWalkNeverEntersItsOwnOutputFolder)
{
    makeTree();
    ASSERT_EQ(run({"-r", "-o", "lib/small", "lib"}).exitStatus, 0);
    // Snapshot of the work folder after the first run; the second run must leave it exactly as it
    // is.
    const Names first = files();
    EXPECT_TRUE(first.contains("lib/small/a/photo.jpg"));
    // Again with --update: nothing below lib/small is taken for an input.
    const ProgramRun again = run({"-r", "--update", "--json", "-o", "lib/small", "lib"});
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(files(), first);
    // One JSON line for each of the three pictures. A walk that entered lib/small would add lines
    // for the outputs it found there.
    EXPECT_EQ(std::count(again.out.begin(), again.out.end(), '\n'), 3) << again.out;
    EXPECT_EQ(again.out.find("\"input\": \"lib/small"), std::string::npos) << again.out;
    // The second run finds outputs newer than their inputs and reports them as "up to date" rather
    // than converting them again.
    EXPECT_NE(again.out.find("\"status\": \"up to date\""), std::string::npos) << again.out;
}

// Standard input and output: a picture piped through gives the bytes a plain
// run writes to a file.
TEST_F(ConvertLibraryTest, PicturesPassThroughPipes)
{
    writeFileBytes(at("photo.png"), makePng(makeGradientPicture(80, 60)));
    // The reference bytes: a run from a named file to a named file.
    ASSERT_EQ(run({"-o", "plain.jpg", "photo.png"}).exitStatus, 0);
    const Bytes plain = readFileBytes(at("plain.jpg"));

    // standardInput names a file that is fed to the program as its standard input.
    ProgramSetup piped;
    piped.standardInput = at("photo.png");
    // "-o -" writes the picture to stdout and the input "-" reads stdin, so stdout holds nothing
    // but the JPEG bytes.
    const ProgramRun throughPipes = run({"-o", "-", "-"}, piped);
    EXPECT_EQ(throughPipes.exitStatus, 0) << throughPipes.err;
    EXPECT_EQ(Bytes(throughPipes.out.begin(), throughPipes.out.end()), plain);
    // The line about the file goes to stderr, out of the picture's way.
    EXPECT_NE(throughPipes.err.find("- -> -: "), std::string::npos) << throughPipes.err;

    // The same setup is used again, so stdin is read from the start of photo.png once more.
    const ProgramRun toFile = run({"-o", "from-pipe.jpg", "-"}, piped);
    EXPECT_EQ(toFile.exitStatus, 0) << toFile.err;
    EXPECT_EQ(readFileBytes(at("from-pipe.jpg")), plain);
    const ProgramRun toPipe = run({"-o", "-", "photo.png"});
    EXPECT_EQ(Bytes(toPipe.out.begin(), toPipe.out.end()), plain);
    // Runs that wrote to stdout left no file behind; only the two named outputs join the input.
    EXPECT_EQ(files(), (Names{"photo.png", "plain.jpg", "from-pipe.jpg"}));
}

// -r goes where find goes: links to folders only with -L, never into the
// system's own folders, even through a link.
TEST_F(ConvertLibraryTest, WalksFollowLinksOnlyWhenAskedAndNeverEnterTheSystem)
{
    makePicture("lib/a.jpg");
    makePicture("outside/b.jpg");
    // Points at a folder beside lib, so its picture is found only when links are followed.
    fs::create_directory_symlink("../outside", at("lib/outside"));
    // Links to the system's folders, to check that even -L does not enter them.
    fs::create_directory_symlink("/proc", at("lib/proc"));
    fs::create_directory_symlink("/sys", at("lib/sys"));
    fs::create_directory_symlink("/dev", at("lib/dev"));
    struct Case {
        std::vector<std::string> arguments;
        int exitStatus;
        std::vector<std::string> planned;
        const char* error;
    };
    const Case cases[] = {
        {{"lib"}, 0, {"out/a.jpg"}, ""},
        {{"-L", "lib"}, 0, {"out/a.jpg", "out/outside/b.jpg"}, ""},
        {{"-L", "lib/proc"}, 1, {}, "lib/proc: cannot be read: a folder of the system (/proc, /sys, /dev)"},
        {{"/sys"}, 1, {}, "/sys: cannot be read: a folder of the system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        // Every case is a dry, recursive run with JSON lines, so each picture the walk finds shows
        // up as "planned" and nothing is written.
        std::vector<std::string> arguments = {"-r", "-n", "--json", "-o", "out/"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun result = run(arguments);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
        // An empty expected error is found at position 0, so those cases make no demand on stderr.
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        std::vector<std::string> planned;
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);) {
            // 11 is the length of `"output": "`, so start points at the first character of the
            // output name.
            const size_t start = line.find("\"output\": \"") + 11;
            // Only planned pictures are gathered. The vector compare then checks both which
            // pictures the walk found and their order.
            if (line.find("\"status\": \"planned\"") != std::string::npos)
                planned.push_back(line.substr(start, line.find('"', start) - start));
        }
        EXPECT_EQ(planned, c.planned) << result.out;
    }
    // -L without -r ends with status 2, unlike the status 1 that a lone folder gets in the first
    // test.
    EXPECT_EQ(run({"-L", "lib"}).exitStatus, 2);
}

// Several folders are made again under their own names; what would still
// meet, and an output folder that is the input, stop the run before
// anything is written.
TEST_F(ConvertLibraryTest, SeveralRootsKeepTheirNames)
{
    // The two photos differ in width, so each output shows which root it came from.
    makePicture("one/photo.jpg", 40, 30);
    makePicture("two/photo.jpg", 50, 30);
    makePicture("a/same/x.jpg");
    makePicture("b/same/x.jpg");
    // The trailing slash on two/ still gives the folder name two under out.
    ProgramRun result = run({"-r", "-o", "out", "one", "two/"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    expectPicture("out/one/photo.jpg", 40, 30);
    expectPicture("out/two/photo.jpg", 50, 30);

    // Both later runs must stop before writing anything, so the work folder is kept to compare
    // against.
    const Names before = files();
    // Both roots end in "same", so both x.jpg files would land on out2/same/x.jpg, and the run is
    // refused with status 2.
    result = run({"-r", "-o", "out2", "a/same", "b/same"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("a/same/x.jpg and b/same/x.jpg to out2/same/x.jpg"), std::string::npos)
        << result.err;
    result = run({"-r", "-o", "one", "one"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("-o one is the folder one being converted"), std::string::npos) << result.err;
    EXPECT_EQ(files(), before);
}

// The total of an in-place run is what the folder weighed before and after:
// a JPEG beside a PNG is added to it, not set against it.
TEST_F(ConvertLibraryTest, AnInPlaceTotalIsWhatTheFolderWeighs)
{
    fs::create_directory(at("lib"));
    // Colour type 0 is PNG greyscale, which keeps this file small.
    writeFileBytes(at("lib/a.png"), makePng(makeGradientPicture(8, 4, 1), {.colourType = 0}));
    writeJpegFixture(at("lib/b.jpg"), makeGradientPicture(16, 8, 1), {.quality = 100});
    // Adds up the sizes of every file in the work folder, using the fixture's list of names.
    const auto weight = [&] {
        uintmax_t bytes = 0;
        for (const std::string& name : files())
            bytes += fs::file_size(at(name));
        return bytes;
    };
    const uintmax_t before = weight();
    // a.png gains an a.jpg beside it, so the weight after counts both. The JPEG is added to the
    // total, not traded for the PNG.
    const ProgramRun result = run({"-r", "--in-place", "lib"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const uintmax_t after = weight();
    // The expected text below is built from raw byte counts, which holds only while both weights
    // stay under 1 KiB.
    ASSERT_LT(std::max(before, after), 1024u) << "sizes are shown in bytes below 1 KiB";
    EXPECT_NE(result.out.find("2 files, " + std::to_string(before) + " bytes → " + std::to_string(after) + " bytes"),
              std::string::npos)
        << result.out;
}

// A dry run converts in memory: it names what would fail or be kept, and
// writes nothing, not even the output folder.
TEST_F(ConvertLibraryTest, ADryRunSaysWhatWouldReallyHappen)
{
    fs::create_directory(at("lib"));
    writeFileBytes(at("lib/top.png"), makePng(makeGrainyPicture(40, 30)));
    // Grain at quality 20 grows when written again at -q 100, so the tool would keep this file as
    // it is.
    writeJpegFixture(at("lib/small.jpg"), makeGrainyPicture(96, 64), {.quality = 20});
    Bytes cut = encodeJpegFixture(makeGrainyPicture(64, 64));
    // Halving the bytes cuts the JPEG short, so decoding it must fail with "data ends early".
    cut.resize(cut.size() / 2);
    writeFileBytes(at("lib/cut.jpg"), cut);
    const Names before = files();
    const ProgramRun result = run({"-r", "-n", "-q", "100", "-o", "out", "lib"});
    // Status 1, because one file would fail even though nothing is written.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.out.find("lib/top.png -> out/top.jpg: would be written, "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("lib/small.jpg -> out/small.jpg: "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(", would be kept as it is (as converted"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("3 files, "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("1 would be written, 1 would be kept as it is, 1 failed"), std::string::npos)
        << result.out;
    EXPECT_NE(result.err.find("lib/cut.jpg: damaged: data ends early"), std::string::npos) << result.err;
    EXPECT_EQ(files(), before);
    // Even the folder named by -o is not made in a dry run.
    EXPECT_FALSE(fs::exists(at("out")));
}

// Standard input is read only when it starts like a picture, and only up to
// --max-input-size: an endless stream fails instead of filling the disk.
TEST_F(ConvertLibraryTest, StandardInputIsBounded)
{
    const Bytes png = makePng(makeGrainyPicture(80, 60));
    // The inputs live in temp_, outside the work folder, so files() sees only what a run writes.
    writeFileBytes(temp_.file("photo.png"), png);
    // 100000 zero bytes carry no picture signature.
    Bytes zeros(100000, 0);
    writeFileBytes(temp_.file("zeros"), zeros);
    // A BMP signature, then far more than the limit asked for.
    zeros[0] = 'B';
    zeros[1] = 'M';
    writeFileBytes(temp_.file("long"), zeros);
    // A limit equal to the PNG's size passes, and one byte less fails. For a PNG of N bytes, N
    // passes and N-1 fails.
    const std::string exact = std::to_string(png.size());
    const std::string short_ = std::to_string(png.size() - 1);
    struct Case {
        const char* input;
        std::vector<std::string> arguments;
        int exitStatus;
        const char* error;
    };
    const Case cases[] = {
        {"photo.png", {}, 0, ""},
        {"photo.png", {"--max-input-size", exact}, 0, ""},
        {"photo.png", {"--max-input-size", short_}, 1,
         "standard input holds more than "},
        {"zeros", {}, 1, "-: standard input is not a picture of a format Velmora reads"},
        {"long", {"--max-input-size", "64K"}, 1, "-: standard input holds more than 65536 bytes (--max-input-size)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments) + c.input);
        std::vector<std::string> arguments = c.arguments;
        // The options of each case come first, then the output and "-" for standard input.
        arguments.insert(arguments.end(), {"-o", "out.jpg", "-"});
        const ProgramRun result = run(arguments, {.standardInput = temp_.file(c.input)});
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        // A failed run leaves no output file behind, not even a partial one.
        EXPECT_EQ(files(), c.exitStatus == 0 ? Names{"out.jpg"} : Names{});
        // Removed so that the next case starts with an empty work folder.
        fs::remove(at("out.jpg"));
    }
    for (const char* name : {"photo.png", "zeros", "long"})
        fs::remove(temp_.file(name));
}

// Sizes are written as people write them; a name no system call takes is
// refused before it fills memory.
TEST_F(ConvertLibraryTest, SizesAndListedNamesAreReadWithinBounds)
{
    makePicture("a.jpg", 64, 48);
    // Spellings that must be accepted: units with or without B, any case, fractions, and a bare
    // number. -n keeps each run from writing.
    for (const char* size : {"300K", "300KB", "300kib", "1.5M", "0.5MB", "1G", "20000"}) {
        const ProgramRun result = run({"-n", "--target-size", size, "-o", "b.jpg", "a.jpg"});
        EXPECT_EQ(result.exitStatus, 0) << size << ": " << result.err;
    }
    // Refused spellings: zero, negatives, unknown units, a unit with no number, exponents and
    // empty text. Each ends with status 2.
    for (const char* size : {"0", "-1", "1.5X", "M", "1e3", ""}) {
        const ProgramRun result = run({"-n", "--target-size", size, "-o", "b.jpg", "a.jpg"});
        EXPECT_EQ(result.exitStatus, 2) << size;
        EXPECT_NE(result.err.find("the target size must be"), std::string::npos) << result.err;
    }
    // A single name of 5000 characters, with no line end after it.
    const std::string name(5000, 'a');
    writeFileBytes(at("list.txt"), Bytes(name.begin(), name.end()));
    const ProgramRun result = run({"--files-from", "list.txt", "-o", "out/"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find("a name in the list list.txt is longer than the system allows"), std::string::npos)
        << result.err;
}

// Names read from a list, one a line or NUL-separated, keep their folders
// under -o; a folder that does not exist yet is made.
TEST_F(ConvertLibraryTest, ListsOfNamesAreReadFromAFileOrStandardInput)
{
    makeTree();
    // The list holds a name with a leading ./, an empty line, a file that is not a picture, and a
    // name that names nothing.
    const std::string lines = "lib/top.png\n./lib/a/photo.jpg\n\nlib/notes.txt\nlib/gone.png\n";
    // NUL-separated names, each followed by a NUL.
    std::string separated = "lib/top.png";
    separated += '\0';
    separated += "lib/a/photo.jpg";
    separated += '\0';
    writeFileBytes(at("list.txt"), Bytes(lines.begin(), lines.end()));
    // Kept in temp_, away from the work folder; it is removed once it has been read.
    writeFileBytes(temp_.file("list0"), Bytes(separated.begin(), separated.end()));
    ProgramSetup fromStandardInput;
    fromStandardInput.standardInput = temp_.file("list0");

    // One list is read from a file, written under one/. The other comes from stdin, written under
    // two, a folder that does not exist yet.
    const ProgramRun fromFile = run({"--files-from", "list.txt", "-o", "one/"});
    // A name that is not a picture is skipped; one that names nothing is not.
    EXPECT_EQ(fromFile.exitStatus, 1) << fromFile.err;
    // The exact text of stderr: the missing name is the only complaint, so the empty line and
    // notes.txt draw none.
    EXPECT_EQ(fromFile.err, "velmora-convert: lib/gone.png: not found\n");
    // -0 makes the names NUL-separated; "-" makes the list come from standard input.
    const ProgramRun fromPipe = run({"--files-from", "-", "-0", "-o", "two"}, fromStandardInput);
    EXPECT_EQ(fromPipe.exitStatus, 0) << fromPipe.err;
    fs::remove(temp_.file("list0"));

    const Names all = files();
    for (const char* written : {"one/lib/top.jpg", "one/lib/a/photo.jpg", "two/lib/top.jpg", "two/lib/a/photo.jpg"})
        EXPECT_TRUE(all.contains(written)) << written;
    EXPECT_NE(fromFile.out.find("3 files, "), std::string::npos) << fromFile.out;
    EXPECT_NE(fromFile.out.find("1 other file skipped"), std::string::npos) << fromFile.out;
    // Both lists produced the same bytes for top.jpg.
    EXPECT_EQ(readFileBytes(at("one/lib/top.jpg")), readFileBytes(at("two/lib/top.jpg")));
}

// A run stopped by Ctrl-C and started again with --update converts only
// what the first run left, and leaves the finished outputs as they are.
TEST_F(ConvertLibraryTest, UpdateAfterAnInterruptedRunConvertsWhatIsLeft)
{
    constexpr int kFiles = 16;
    // Large pictures take time to convert, which leaves room to interrupt the run between files.
    makePicture("in/00.jpg", 1600, 1200);
    for (int i = 1; i < kFiles; ++i) {
        // Names 00 to 15, padded to two digits so that they sort in order.
        const std::string name = "in/" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg";
        fs::copy_file(at("in/00.jpg"), at(name));
    }
    {
        // One conversion at a time (-j 1), so each output is either finished or not yet started.
        StartedProgram first(VELMORA_CONVERT_PATH, {"-r", "-j", "1", "-o", "out", "in"}, work_, capture_);
        // Polls until the first output appears or the program ends of itself.
        while (first.running() && !(fs::exists(at("out")) && !fs::is_empty(at("out"))))
            std::this_thread::sleep_for(1ms);
        kill(first.pid(), SIGINT);
        // 128 + SIGINT is the status expected once the run has been interrupted.
        ASSERT_EQ(first.wait().exitStatus, 128 + SIGINT) << "the run ended before it was interrupted";
    }
    // The inode of each finished output. A file replaced by a new one would carry another inode.
    std::map<std::string, ino_t> done;
    for (const auto& entry : fs::directory_iterator(at("out"))) {
        struct stat status{};
        stat(entry.path().c_str(), &status);
        done.emplace(entry.path().filename().string(), status.st_ino);
    }
    // Some inputs must still be left, or the resumed run would have nothing to convert.
    ASSERT_LT(done.size(), size_t{kFiles});

    const ProgramRun resumed = run({"-r", "--update", "--json", "-o", "out", "in"});
    EXPECT_EQ(resumed.exitStatus, 0) << resumed.err;
    const auto count = [&](const std::string& text) {
        size_t n = 0;
        // Counts every occurrence, searching again one character past each match.
        for (size_t at = resumed.out.find(text); at != std::string::npos; at = resumed.out.find(text, at + 1))
            ++n;
        return n;
    };
    // Each output the first run finished counts as up to date, and every other input is converted.
    EXPECT_EQ(count("\"status\": \"up to date\""), done.size()) << resumed.out;
    EXPECT_EQ(count("\"status\": \"converted\""), kFiles - done.size()) << resumed.out;
    for (const auto& [name, inode] : done) {
        struct stat status{};
        stat(at("out/" + name).c_str(), &status);
        EXPECT_EQ(status.st_ino, inode) << name << " was written again";
    }
    for (int i = 0; i < kFiles; ++i)
        expectPicture("out/" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg", 1600, 1200);

    // An input changed since: converted again.
    setDate("in/03.jpg", {dateOf("out/03.jpg").tv_sec + 10, 0});
    const ProgramRun changed = run({"-r", "--update", "-f", "-o", "out", "in"});
    EXPECT_EQ(changed.exitStatus, 0) << changed.err;
    EXPECT_NE(changed.out.find("in/03.jpg -> out/03.jpg: "), std::string::npos) << changed.out;
    // Of the 16 inputs only 03 is converted; the other 15 are up to date.
    EXPECT_NE(changed.out.find(", 15 up to date"), std::string::npos) << changed.out;
}

TEST_F(ConvertLibraryTest, OptionsThatCannotGoTogetherAreUsageErrors)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Each pair of options is refused with status 2, and the message names the conflict.
    const Case cases[] = {
        {{"--in-place", "-o", "out/", "a.jpg"}, "--in-place writes beside the inputs"},
        {{"--in-place", "--suffix", "_s", "a.jpg"}, "--in-place and --suffix"},
        {{"--in-place", "--update", "a.jpg"}, "--update cannot tell"},
        {{"--keep-gps", "a.jpg"}, "--keep-gps needs --keep-metadata"},
        {{"-0", "a.jpg"}, "-0 needs --files-from"},
        {{"--suffix", "a/b", "a.jpg"}, "the suffix must be a non-empty text without '/'"},
        {{"--files-from", "missing.txt"}, "cannot read the list missing.txt"},
        {{"--files-from", "-", "-"}, "standard input cannot hold both"},
        {{"-o", "-", "a.jpg", "b.jpg"}, "-o - writes one picture to standard output"},
        {{"-"}, "needs -o FILE or -o -"},
        {{"-o", "out/", "-", "a.jpg"}, "standard input (-) must be the only input"},
        {{"-r", "-o", "a.jpg", "lib"}, "-o must name a folder (a.jpg is not one)"},
        {{"--lossless", "-g", "a.jpg"}, "--lossless leaves a JPEG's pixels as they are; it cannot be combined "
                                        "with --grayscale"},
        {{"--lossless", "--width", "10", "a.jpg"}, "cannot be combined with --width"},
        {{"--lossless", "--target-size", "10K", "a.jpg"}, "cannot be combined with --target-size"},
        {{"--min-saving", "100", "a.jpg"}, "min-saving must be a percentage, 0 to 99, not '100'"},
    };
    // The named inputs exist, so each refusal comes from the options and not from a missing file.
    // lib serves the -r case.
    makePicture("a.jpg");
    makePicture("b.jpg");
    fs::create_directory(at("lib"));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // No refused command line writes or removes any file.
        EXPECT_EQ(files(), (Names{"a.jpg", "b.jpg"}));
    }
}

} // namespace
