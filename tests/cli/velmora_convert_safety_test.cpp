// velmora-convert when things go wrong around it: signals and kill -9 in the
// middle of a batch, files of other users and modes, folders it may not
// write, a full disk. Whatever happens, nothing is left behind.
#include "convert_tool_fixture.h"
#include "format_fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

class ConvertSafetyTest : public ConvertToolTest {
protected:
    StartedProgram start(const std::vector<std::string>& arguments, const ProgramSetup& setup = {}) const
    {
        return StartedProgram(VELMORA_CONVERT_PATH, arguments, work_, capture_, setup);
    }

    // A run on what looks like a file system without unnamed files: outputs
    // are written under hidden temporary names.
    static ProgramSetup withoutUnnamedFiles()
    {
        const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
        return {.environment = {"LD_PRELOAD=" REFUSE_UNNAMED_FILES_PATH,
                                std::string("ASAN_OPTIONS=") + (sanitizerOptions ? sanitizerOptions : "") +
                                    ":verify_asan_link_order=0"}};
    }

    // What the program's descriptors are open on.
    static std::vector<std::string> openFiles(pid_t pid)
    {
        std::vector<std::string> targets;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
            targets.push_back(fs::read_symlink(entry.path(), error).string());
        return targets;
    }

    // Waits until the program is in the middle of a conversion: an output
    // is open in `outputFolder` (unnamed, or under a hidden name) and the
    // engine has its pixel store (a file without a name in the temporary
    // folder).
    bool waitUntilConverting(StartedProgram& program, const std::string& outputFolder, bool unnamed) const
    {
        while (program.running()) {
            const auto targets = openFiles(program.pid());
            // `folder` ends in '/'.
            const auto opened = [&](const std::string& folder, const std::string& start, const std::string& end) {
                return std::any_of(targets.begin(), targets.end(), [&](const std::string& target) {
                    const fs::path path(target);
                    return path.parent_path().string() + "/" == folder &&
                           path.filename().string().starts_with(start) && target.ends_with(end);
                });
            };
            if (opened(at(outputFolder) + "/", unnamed ? "" : ".", unnamed ? " (deleted)" : ".part") &&
                opened(temp_.path(), "", " (deleted)"))
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    std::string capturedErrors() const
    {
        std::ifstream in(capture_ + "/stderr.txt");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Signals and kill -9 while outputs and pixel stores are open: the outputs
// that exist are complete, and no temporary is left beside them or in the
// temporary folder. Where outputs cannot be unnamed, only kill -9 leaves
// their hidden temporaries.
TEST_F(ConvertSafetyTest, InterruptedOrKilledRunsLeaveNothingBehind)
{
    struct Case {
        const char* name;
        std::vector<int> signals;
        int exitStatus;
    };
    const Case cases[] = {
        {"first Ctrl-C finishes the files in progress", {SIGINT}, 128 + SIGINT},
        {"second Ctrl-C stops at once", {SIGINT, SIGINT}, 128 + SIGINT},
        {"SIGTERM", {SIGTERM}, 128 + SIGTERM},
        {"SIGHUP", {SIGHUP}, 128 + SIGHUP},
        {"Ctrl-C then SIGTERM", {SIGINT, SIGTERM}, 128 + SIGTERM},
        {"kill -9", {SIGKILL}, 128 + SIGKILL},
    };
    // Large enough, and enough of them, that the run is still converting
    // when each signal arrives, even on a busy machine.
    constexpr int kWidth = 6000, kHeight = 4000;
    makePicture("in/0.jpg", kWidth, kHeight);
    std::vector<std::string> arguments = {"-j", "2", "-o", "out", "in/0.jpg"};
    for (int i = 1; i < 8; ++i) {
        fs::copy_file(at("in/0.jpg"), at("in/" + std::to_string(i) + ".jpg"));
        arguments.push_back("in/" + std::to_string(i) + ".jpg");
    }
    for (const bool unnamed : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (unnamed ? "" : ", hidden temporaries"));
            fs::remove_all(at("out"));
            fs::create_directory(at("out"));
            StartedProgram program = start(arguments, unnamed ? ProgramSetup{} : withoutUnnamedFiles());
            ASSERT_TRUE(waitUntilConverting(program, "out", unnamed)) << "the run ended before it was signalled";
            for (size_t i = 0; i < c.signals.size(); ++i) {
                // A second signal of the same kind sent before the first one
                // was taken would merge with it.
                if (i > 0)
                    while (program.running() &&
                           capturedErrors().find("interrupted") == std::string::npos)
                        std::this_thread::sleep_for(1ms);
                kill(program.pid(), c.signals[i]);
            }
            const ProgramRun result = program.wait();
            EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
            for (const auto& entry : fs::directory_iterator(at("out"))) {
                const std::string name = "out/" + entry.path().filename().string();
                if (!unnamed && c.signals == std::vector<int>{SIGKILL} && name.starts_with("out/.") &&
                    name.ends_with(".part"))
                    continue;
                EXPECT_FALSE(name.starts_with("out/.")) << name;
                expectPicture(name, kWidth, kHeight);
            }
            if (c.signals == std::vector<int>{SIGINT}) {
                EXPECT_FALSE(fs::is_empty(at("out"))) << "the files in progress are finished";
                EXPECT_NE(result.err.find("interrupted; "), std::string::npos) << result.err;
            }
            EXPECT_EQ(temp_.entries(), (std::vector<std::string>{"capture", "work"}));
        }
    }
}

// Where outputs cannot be unnamed, a file that fails while it is written
// takes its hidden temporary with it, whether it was new or replacing one,
// and a good one is renamed into place.
TEST_F(ConvertSafetyTest, WithoutUnnamedFilesNoHiddenTemporaryOutlivesARun)
{
    makePicture("photo.jpeg", 256, 192);
    std::vector<uint8_t> cut = readFileBytes(at("photo.jpeg"));
    cut.resize(cut.size() / 2);
    writeFileBytes(at("cut.jpeg"), cut);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool oldFileThere;
        int exitStatus;
    };
    const Case cases[] = {
        {"damaged input, new output", {"-o", "out.jpg", "cut.jpeg"}, false, 1},
        {"damaged input, output replaced", {"-f", "-o", "out.jpg", "cut.jpeg"}, true, 1},
        {"new output", {"-o", "out.jpg", "photo.jpeg"}, false, 0},
        {"output replaced", {"-f", "-o", "out.jpg", "photo.jpeg"}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(at("out.jpg"));
        if (c.oldFileThere)
            writeFileBytes(at("out.jpg"), {'o', 'l', 'd'});
        const ProgramRun result = run(c.arguments, withoutUnnamedFiles());
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
        Names expected = {"photo.jpeg", "cut.jpeg"};
        if (c.oldFileThere || c.exitStatus == 0)
            expected.insert("out.jpg");
        EXPECT_EQ(files(), expected);
        if (c.exitStatus == 0) {
            expectPicture("out.jpg", 256, 192);
        } else if (c.oldFileThere) {
            EXPECT_EQ(readFileBytes(at("out.jpg")), (std::vector<uint8_t>{'o', 'l', 'd'}));
        }
    }
}

// The replaced file's mode is kept, and its owner and group where the user
// may set them; a new file gets the mode any new file gets.
TEST_F(ConvertSafetyTest, ReplacingAFileKeepsItsModeAndOwner)
{
    const mode_t umaskNow = umask(0);
    umask(umaskNow);
    const passwd* nobody = getpwnam("nobody");
    struct Case {
        const char* name;
        bool replace;
        mode_t mode;
        bool ownedByNobody;
    };
    const Case cases[] = {
        {"new file", false, 0666 & ~umaskNow, false},
        {"private file", true, 0600, false},
        {"group-readable file", true, 0640, false},
        {"another user's file", true, 0604, true},
    };
    makePicture("photo.jpeg");
    std::string notRun;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ownedByNobody && (geteuid() != 0 || nobody == nullptr)) {
            notRun += std::string(" ") + c.name + ": needs root and the user nobody;";
            continue;
        }
        fs::remove(at("photo.jpg"));
        if (c.replace) {
            writeFileBytes(at("photo.jpg"), {'o', 'l', 'd'});
            ASSERT_EQ(chmod(at("photo.jpg").c_str(), c.mode), 0);
            if (c.ownedByNobody) {
                ASSERT_EQ(chown(at("photo.jpg").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
            }
        }
        const ProgramRun result = run({"-f", "photo.jpeg"});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        expectPicture("photo.jpg", 64, 48);
        struct stat status{};
        ASSERT_EQ(stat(at("photo.jpg").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.mode);
        EXPECT_EQ(status.st_uid, c.ownedByNobody ? nobody->pw_uid : geteuid());
        EXPECT_EQ(status.st_gid, c.ownedByNobody ? nobody->pw_gid : getegid());
        EXPECT_EQ(files(), (Names{"photo.jpeg", "photo.jpg"}));
    }
    if (!notRun.empty())
        GTEST_SKIP() << "not run:" << notRun;
}

// Only a regular file is ever replaced: with or without -f, an output that
// is a device, a named pipe, a socket or a folder, a link to one, or a link
// into /proc (/dev/stdout), is refused by its kind, without pointing at -f,
// and stays as it was.
TEST_F(ConvertSafetyTest, OnlyRegularFilesAreEverReplaced)
{
    struct Case {
        const char* stem;
        const char* kind;
        bool made;
    };
    fs::create_directory(at("folder"));
    fs::create_symlink("folder", at("to-folder.jpg"));
    fs::create_symlink("/dev/null", at("to-null.jpg"));
    // The program's stdout is a regular file here: the link must still stay.
    fs::create_symlink("/dev/stdout", at("to-stdout.jpg"));
    // A node with /dev/null's numbers, where the test may make one.
    const bool device = mknod(at("device.jpg").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const int socketFile = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = at("socket.jpg");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    const bool bound = bind(socketFile, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(socketFile);
    const Case cases[] = {
        {"pipe", "a named pipe; only regular files are replaced", mkfifo(at("pipe.jpg").c_str(), 0600) == 0},
        {"socket", "a socket; only regular files are replaced", bound},
        {"device", "a device; only regular files are replaced", device},
        {"to-null", "a device; only regular files are replaced", true},
        {"to-folder", "a folder", true},
        {"to-stdout", "a process's open file; only regular files are replaced", true},
    };
    std::string notRun;
    for (const auto& c : cases) {
        if (!c.made) {
            notRun += std::string(" ") + c.stem + ": this test may not make one;";
            continue;
        }
        makePicture(std::string(c.stem) + ".jpeg");
    }
    const Names before = files();
    for (const auto& c : cases) {
        for (const bool force : {false, true}) {
            if (!c.made)
                continue;
            SCOPED_TRACE(std::string(c.stem) + (force ? " with -f" : ""));
            const std::string output = std::string(c.stem) + ".jpg";
            struct stat old{};
            ASSERT_EQ(lstat(at(output).c_str(), &old), 0);
            std::vector<std::string> arguments = {std::string(c.stem) + ".jpeg"};
            if (force)
                arguments.insert(arguments.begin(), "-f");
            const ProgramRun result = run(arguments);
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_NE(result.err.find(std::string(c.stem) + ".jpeg: the output " + output + " is " +
                                      c.kind + "\n"),
                      std::string::npos)
                << result.err;
            EXPECT_EQ(result.err.find("-f replaces it"), std::string::npos) << result.err;
            struct stat now{};
            ASSERT_EQ(lstat(at(output).c_str(), &now), 0);
            EXPECT_EQ(now.st_ino, old.st_ino);
            EXPECT_EQ(now.st_mode, old.st_mode);
            EXPECT_EQ(files(), before);
        }
    }
    if (!notRun.empty())
        GTEST_SKIP() << "not run:" << notRun;
}

// A folder every user can reach, for as long as the object lives: the
// checkout, and the test's own temporary folder, may lie where only their
// owner may enter (root's home is mode 700).
class FolderForEveryone {
public:
    FolderForEveryone()
    {
        std::string pattern = "/tmp/velmora-everyone-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        path_ = pattern;
        fs::permissions(path_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
    ~FolderForEveryone()
    {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    FolderForEveryone(const FolderForEveryone&) = delete;
    FolderForEveryone& operator=(const FolderForEveryone&) = delete;

    // Whether it was made and every folder above it lets others through.
    bool reachable() const
    {
        if (path_.empty())
            return false;
        for (fs::path folder = fs::path(path_).parent_path();; folder = folder.parent_path()) {
            struct stat status{};
            if (stat(folder.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0)
                return false;
            if (folder == folder.root_path())
                return true;
        }
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Run as someone who does not own the folders and files involved: as the
// user nobody when the test runs as root, otherwise as the test's own user,
// where only the read-only folder can be staged. nobody runs a copy of the
// program in a folder it can reach.
TEST_F(ConvertSafetyTest, FoldersAndFilesOfOthersAreRespectedAndNamed)
{
    struct Case {
        const char* name;
        const char* folder;
        mode_t folderMode;
        mode_t oldFileMode; // 0: none; else root's, "old"
        const char* message; // empty: converted
        bool needsRoot;
        mode_t resultMode = 0; // of the file converted
    };
    const Case cases[] = {
        {"read-only folder", "locked", 0555, 0,
         "photo.jpeg: cannot create a file in locked: Permission denied", false},
        {"another user's file in a sticky folder", "sticky", 01777, 0600,
         "photo.jpeg: cannot write sticky/photo.jpg: Operation not permitted", true},
        {"another user's file in a shared folder", "shared", 0777, 0600, "", true, 0600},
        // Set-id bits are meant for the old owner, not for the new one.
        {"another user's set-id file in a shared folder", "shared", 0777, 06755, "", true, 0755},
    };
    const bool root = geteuid() == 0;
    const passwd* nobody = getpwnam("nobody");
    if (root && nobody == nullptr)
        GTEST_SKIP() << "there is no user nobody";
    ProgramSetup setup;
    FolderForEveryone everyone;
    std::string program = VELMORA_CONVERT_PATH;
    if (root) {
        if (!everyone.reachable())
            GTEST_SKIP() << "no folder under /tmp that the user nobody can reach";
        setup.switchUser = true;
        setup.user = nobody->pw_uid;
        setup.group = nobody->pw_gid;
        // The program starts in the work folder and names everything
        // relative to it; besides, it needs itself and a temporary folder.
        program = everyone.file("velmora-convert");
        fs::copy_file(VELMORA_CONVERT_PATH, program);
        fs::create_directory(everyone.file("shared-tmp"));
        fs::permissions(everyone.file("shared-tmp"), fs::perms::all | fs::perms::sticky_bit);
        setup.environment.push_back("TMPDIR=" + everyone.file("shared-tmp"));
    }
    makePicture("photo.jpeg");
    std::string notRun;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) {
            notRun += std::string(" ") + c.name + ": needs root to run as nobody;";
            continue;
        }
        fs::create_directory(at(c.folder));
        ASSERT_EQ(chmod(at(c.folder).c_str(), c.folderMode), 0);
        const std::string output = std::string(c.folder) + "/photo.jpg";
        if (c.oldFileMode != 0) {
            writeFileBytes(at(output), {'o', 'l', 'd'});
            ASSERT_EQ(chmod(at(output).c_str(), c.oldFileMode), 0);
        }
        const ProgramRun result =
            runProgram(program, {"-f", "-o", c.folder, "photo.jpeg"}, work_, capture_, setup);
        Names expected = {"photo.jpeg"};
        if (c.oldFileMode != 0 || *c.message == '\0')
            expected.insert(output);
        EXPECT_EQ(files(), expected);
        if (*c.message != '\0') {
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
            if (c.oldFileMode != 0) {
                EXPECT_EQ(readFileBytes(at(output)), (std::vector<uint8_t>{'o', 'l', 'd'}));
            }
        } else {
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            expectPicture(output, 64, 48);
            struct stat status{};
            ASSERT_EQ(stat(at(output).c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, c.resultMode);
            EXPECT_EQ(status.st_uid, nobody->pw_uid) << "the owner could not be kept";
        }
        chmod(at(c.folder).c_str(), 0700);
        fs::remove_all(at(c.folder));
    }
    if (root) {
        EXPECT_TRUE(fs::is_empty(everyone.file("shared-tmp")));
    }
    if (!notRun.empty())
        GTEST_SKIP() << "not run:" << notRun;
}

// Writes `text` into a file of /proc; false when it cannot.
bool writeProcFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    out.flush();
    return out.good();
}

// Moves this test process, and the programs it starts, into a mount
// namespace of their own, so that nothing mounted here is seen outside and
// nothing outlives the process. An ordinary user gets one inside a user
// namespace, where they are mapped to themselves. Empty, or why it failed.
std::string enterPrivateMounts()
{
    const uid_t user = geteuid();
    const gid_t group = getegid();
    if (unshare(CLONE_NEWNS) != 0) {
        if (errno != EPERM || unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("cannot make a mount namespace: ") + std::strerror(errno);
        if (!writeProcFile("/proc/self/setgroups", "deny") ||
            !writeProcFile("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1") ||
            !writeProcFile("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1"))
            return "cannot map the user into a user namespace";
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    return "";
}

// A tmpfs mounted on a folder for as long as the object lives, in a private
// mount namespace.
class TinyFileSystem {
public:
    TinyFileSystem(const std::string& folder, const char* size) : folder_(folder)
    {
        fs::create_directory(folder_);
        failure_ = enterPrivateMounts();
        const std::string options = std::string("size=") + size;
        if (failure_.empty() && mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0)
            failure_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    }
    ~TinyFileSystem()
    {
        if (failure_.empty())
            umount(folder_.c_str());
    }
    // Empty when the tmpfs is mounted.
    const std::string& failure() const { return failure_; }

private:
    std::string folder_;
    std::string failure_;
};

TEST_F(ConvertSafetyTest, AFullDiskFailsTheFileByNameAndLeavesNothing)
{
    TinyFileSystem full(at("full"), "64k");
    if (!full.failure().empty())
        GTEST_SKIP() << full.failure();
    makePicture("photo.jpeg", 512, 512);
    // One page left: less than the JPEG needs.
    writeFileBytes(at("full/filler"), std::vector<uint8_t>(60 * 1024, 0));
    const ProgramRun result = run({"-o", "full", "photo.jpeg"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find(
                  "velmora-convert: photo.jpeg: cannot write full/photo.jpg: No space left on device"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(files(), (Names{"photo.jpeg", "full/filler"}));
}

// -x keeps a walk on the file system it starts on.
TEST_F(ConvertSafetyTest, OneFileSystemLeavesOtherMountsAlone)
{
    makePicture("lib/a.jpg");
    TinyFileSystem other(at("lib/mounted"), "1m");
    if (!other.failure().empty())
        GTEST_SKIP() << other.failure();
    makePicture("lib/mounted/b.jpg");
    ProgramRun result = run({"-r", "-x", "-o", "out", "lib"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(files(), (Names{"lib/a.jpg", "lib/mounted/b.jpg", "out/a.jpg"}));
    result = run({"-r", "-f", "-o", "out", "lib"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(files(), (Names{"lib/a.jpg", "lib/mounted/b.jpg", "out/a.jpg", "out/mounted/b.jpg"}));
}

// A temporary folder that is full says so, not that memory ran out.
TEST_F(ConvertSafetyTest, AFullTemporaryFolderIsNamedAsTheCause)
{
    const std::string folder = temp_.file("full-tmp");
    TinyFileSystem full(folder, "64k");
    if (!full.failure().empty())
        GTEST_SKIP() << full.failure();
    makePicture("photo.jpeg", 512, 512);
    const ProgramRun result = run({"photo.jpeg"}, {.environment = {"TMPDIR=" + folder}});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("photo.jpeg: cannot create a working file in " + folder +
                              "/: No space left on device"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(files(), (Names{"photo.jpeg"}));
    EXPECT_TRUE(fs::is_empty(folder));
}

// Standard descriptors closed by the shell (`>&-`, `<&-`, `2>&-`) are
// never the numbers of files the run opens: no report line in a picture, no
// picture sent nowhere with success.
TEST_F(ConvertSafetyTest, ClosedStandardDescriptorsNeverReceiveFiles)
{
    struct Case {
        const char* name;
        std::vector<int> closed;
        std::vector<std::string> arguments;
        int exitStatus;
        const char* error;
        Names files;
    };
    const Case cases[] = {
        {"output closed", {1}, {"-o", "out/", "a.jpg", "b.bmp"}, 0, "", {"out/a.jpg", "out/b.jpg"}},
        {"output and error closed, one failing", {1, 2}, {"-o", "out/", "a.jpg", "bad.jpg", "b.bmp"}, 1, "",
         {"out/a.jpg", "out/b.jpg"}},
        {"error closed, -o -", {2}, {"-o", "-", "a.jpg"}, 0, "", {}},
        {"-o - with output closed", {1}, {"-o", "-", "a.jpg"}, 2,
         "-o - writes to standard output, which is closed", {}},
        {"- with input closed", {0}, {"-o", "c.jpg", "-"}, 2, "standard input is closed", {}},
        {"--files-from - with input closed", {0}, {"-o", "out/", "--files-from", "-"}, 2,
         "standard input is closed", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work_);
        fs::create_directory(work_);
        makePicture("a.jpg", 64, 48);
        writeFileBytes(at("b.bmp"), makeBmp(makeGradientPicture(32, 16)));
        writeFileBytes(at("bad.jpg"), {0xFF, 0xD8, 0xFF});
        const ProgramRun result = run(c.arguments, {.closedDescriptors = c.closed});
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        Names expected = c.files;
        expected.insert({"a.jpg", "b.bmp", "bad.jpg"});
        EXPECT_EQ(files(), expected);
        for (const std::string& name : c.files) {
            // Whole pictures, nothing written into them or after them.
            const std::vector<uint8_t> bytes = readFileBytes(at(name));
            ASSERT_GE(bytes.size(), 4u);
            EXPECT_EQ(bytes[0], 0xFF);
            EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
            EXPECT_EQ(bytes.back(), 0xD9);
            EXPECT_EQ(decodeJpegFixture(at(name)).width, name == "out/a.jpg" ? 64 : 32);
        }
    }
}

// In place, a photo stays the file it was: its links, names, attributes and
// ACLs survive, and an edit saved meanwhile is never overwritten.
TEST_F(ConvertSafetyTest, InPlaceKeepsTheFilesIdentity)
{
    const std::vector<uint8_t> photo = encodeJpegFixture(makeGrainyPicture(200, 150), {.quality = 95});

    // A symbolic link stays a link; the file it leads to is recompressed.
    fs::create_directory(at("real"));
    writeFileBytes(at("real/photo.jpg"), photo);
    fs::create_symlink("real/photo.jpg", at("link.jpg"));
    ProgramRun result = run({"--in-place", "link.jpg"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(fs::is_symlink(at("link.jpg")));
    EXPECT_LT(readFileBytes(at("real/photo.jpg")).size(), photo.size());
    EXPECT_EQ(files(), (Names{"real/photo.jpg", "link.jpg"}));

    // Hard links are not parted: the file is refused, every name unchanged.
    writeFileBytes(at("a.jpg"), photo);
    fs::create_hard_link(at("a.jpg"), at("b.jpg"));
    result = run({"--in-place", "a.jpg"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("a.jpg: it has 2 names (hard links), which in place would be parted"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(readFileBytes(at("b.jpg")), photo);
    EXPECT_EQ(fs::hard_link_count(at("a.jpg")), 2u);
}

TEST_F(ConvertSafetyTest, InPlaceCarriesExtendedAttributesAndAcls)
{
    writeFileBytes(at("photo.jpg"), encodeJpegFixture(makeGrainyPicture(200, 150), {.quality = 95}));
    const std::string comment = "holiday";
    if (setxattr(at("photo.jpg").c_str(), "user.comment", comment.data(), comment.size(), 0) != 0)
        GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
    // user::rw-, user 1234 r--, group::r--, mask::r--, other::---, as the
    // kernel stores an access ACL.
    const auto entry = [](uint16_t tag, uint16_t permissions, uint32_t id) {
        return std::vector<char>{char(tag), char(tag >> 8), char(permissions), 0,
                                 char(id), char(id >> 8), char(id >> 16), char(id >> 24)};
    };
    std::vector<char> acl{2, 0, 0, 0};
    for (const auto& part : {entry(0x01, 6, ~0u), entry(0x02, 4, 1234), entry(0x04, 4, ~0u),
                             entry(0x10, 4, ~0u), entry(0x20, 0, ~0u)})
        acl.insert(acl.end(), part.begin(), part.end());
    const bool withAcl =
        setxattr(at("photo.jpg").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    const std::vector<uint8_t> before = readFileBytes(at("photo.jpg"));

    const ProgramRun result = run({"--in-place", "photo.jpg"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(readFileBytes(at("photo.jpg")), before);
    const auto attribute = [&](const char* name) {
        std::vector<char> value(256);
        const ssize_t size = getxattr(at("photo.jpg").c_str(), name, value.data(), value.size());
        value.resize(size < 0 ? 0 : static_cast<size_t>(size));
        return value;
    };
    EXPECT_EQ(attribute("user.comment"), std::vector<char>(comment.begin(), comment.end()));
    if (withAcl) {
        EXPECT_EQ(attribute("system.posix_acl_access"), acl);
    }
}

// An edit saved while the photo is converted stands; the conversion of
// what was there before is dropped.
TEST_F(ConvertSafetyTest, AnEditDuringAnInPlaceConversionIsKept)
{
    writeFileBytes(at("photo.jpg"), encodeJpegFixture(makeGrainyPicture(2400, 1800), {.quality = 95}));
    const std::vector<uint8_t> edited = encodeJpegFixture(makeGradientPicture(64, 48), {.quality = 95});
    StartedProgram program = start({"--in-place", "photo.jpg"});
    // Saved once the run has surely looked at the file, and saved again
    // (the times only) until it ends, so that the last save falls within it.
    std::this_thread::sleep_for(50ms);
    writeFileBytes(at("photo.jpg"), edited);
    while (program.running()) {
        utimensat(AT_FDCWD, at("photo.jpg").c_str(), nullptr, 0);
        std::this_thread::sleep_for(2ms);
    }
    const ProgramRun result = program.wait();
    EXPECT_EQ(result.exitStatus, 1) << result.out;
    EXPECT_NE(result.err.find("photo.jpg: changed while converting"), std::string::npos) << result.err;
    EXPECT_EQ(readFileBytes(at("photo.jpg")), edited);
    EXPECT_EQ(files(), (Names{"photo.jpg"}));
}

} // namespace
