/*
 * Checks the FileUtil helpers against a per-test temporary folder: telling files from folders,
 * deletion, sizing an open stream, choosing the temporary folder from TMPDIR, and picking numbered
 * PFXn.tmp names. Name picking is tested two ways: one helper only returns a free name, and the
 * other creates the file itself, also with several threads calling at once.
 */
#include "velmora/file_util.h"
#include "temp_folder.h"
#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class FileUtilTest : public TempFolderTest {};

TEST_F(FileUtilTest, ExistsAndIsDirectoryTellFilesFromFolders)
{
    writeFileBytes(temp_.file("plain.txt"), {1, 2, 3});
    std::filesystem::create_directory(temp_.file("folder"));
    struct Case {
        std::string path;
        bool exists;
        bool isDirectory;
    };
    // A trailing slash still names the folder. A literal "*.txt" is looked up as written, and the
    // empty path, like null below, counts as neither a file nor a folder.
    const Case cases[] = {
        {temp_.file("plain.txt"), true, false},
        {temp_.file("folder"), true, true},
        {temp_.file("folder/"), true, true},
        {temp_.file("missing"), false, false},
        {temp_.file("*.txt"), false, false}, // no wildcard matching
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileUtil::exists(c.path.c_str()), c.exists);
        EXPECT_EQ(FileUtil::isDirectory(c.path.c_str()), c.isDirectory);
    }
    EXPECT_FALSE(FileUtil::exists(nullptr));
    EXPECT_FALSE(FileUtil::isDirectory(nullptr));
}

TEST_F(FileUtilTest, DeleteIfExistsIsTrueWhenNothingIsLeft)
{
    const std::string path = temp_.file("doomed");
    writeFileBytes(path, {0});
    // The second delete of the same path still returns true, because success means nothing is left
    // at that path, not that something was removed.
    EXPECT_TRUE(FileUtil::deleteIfExists(path.c_str()));
    EXPECT_FALSE(FileUtil::exists(path.c_str()));
    EXPECT_TRUE(FileUtil::deleteIfExists(path.c_str()));
}

TEST_F(FileUtilTest, FileSizeRewindsTheStream)
{
    const std::string path = temp_.file("sized");
    writeFileBytes(path, std::vector<uint8_t>(1234, 7));
    FILE* stream = std::fopen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    // The stream is moved to offset 100 first, so the check below shows that fileSize leaves it
    // back at 0 rather than where it was. A null stream gives 0.
    std::fseek(stream, 100, SEEK_SET);
    EXPECT_EQ(FileUtil::fileSize(stream), 1234);
    EXPECT_EQ(std::ftell(stream), 0);
    std::fclose(stream);
    EXPECT_EQ(FileUtil::fileSize(nullptr), 0);
}

TEST_F(FileUtilTest, TemporaryFolderFollowsTmpdirOnlyWhenItIsAFolder)
{
    // This holds only if TMPDIR already names the temporary folder, with its trailing slash. A
    // TMPDIR naming a missing folder falls back to "/tmp/", and a value without the slash gets one
    // added.
    EXPECT_EQ(FileUtil::temporaryFolder(), temp_.path());
    setenv("TMPDIR", temp_.file("missing").c_str(), 1);
    EXPECT_EQ(FileUtil::temporaryFolder(), "/tmp/");
    const std::string withoutSlash = temp_.path().substr(0, temp_.path().size() - 1);
    setenv("TMPDIR", withoutSlash.c_str(), 1);
    EXPECT_EQ(FileUtil::temporaryFolder(), temp_.path());
}

TEST_F(FileUtilTest, MakeTempFileNameTakesTheFirstFreeNumber)
{
    // PFX0 to PFX4 already exist, so the first free number is 5. A null folder means the temporary
    // folder.
    for (int n = 0; n < 5; ++n)
        writeFileBytes(temp_.file("PFX" + std::to_string(n) + ".tmp"), {0});
    std::string name;
    int32_t number = 0;
    ASSERT_TRUE(FileUtil::makeTempFileName("PFX", nullptr, name, number));
    EXPECT_EQ(name, temp_.file("PFX5.tmp"));
    EXPECT_EQ(number, 5);

    // Resetting the number keeps the previous call's 5 out of this call, so OTHER starts at 0. A
    // missing folder makes the call fail.
    number = 0;
    ASSERT_TRUE(FileUtil::makeTempFileName("OTHER", temp_.path().c_str(), name, number));
    EXPECT_EQ(name, temp_.file("OTHER0.tmp"));
    EXPECT_FALSE(FileUtil::makeTempFileName("X", temp_.file("missing").c_str(), name, number));
    for (int n = 0; n < 5; ++n)
        std::filesystem::remove(temp_.file("PFX" + std::to_string(n) + ".tmp"));
}

// The named route of the pixel store, for file systems that cannot make a
// file without a name: taken names and planted links are skipped, and
// threads creating at once each get a file of their own.
TEST_F(FileUtilTest, CreateTempFileTakesAFreeNameOnceAndFollowsNoLink)
{
    // PFX0 is a real file, and PFX1 is a link to a victim file that does not exist yet. Both names
    // must be skipped, with the link not followed, so eight concurrent callers end up with exactly
    // PFX2 to PFX9.
    writeFileBytes(temp_.file("PFX0.tmp"), {'o', 'l', 'd'});
    std::filesystem::create_symlink(temp_.file("victim"), temp_.file("PFX1.tmp"));
    constexpr int kThreads = 8;
    std::vector<std::string> names(kThreads);
    std::vector<int> files(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { files[t] = FileUtil::createTempFile("PFX", names[t]); });
    for (auto& thread : threads)
        thread.join();
    std::set<std::string> created;
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_GE(files[t], 0) << names[t];
        struct stat status{};
        ASSERT_EQ(fstat(files[t], &status), 0);
        // Every created file is new, empty and readable and writable only by its owner.
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        EXPECT_EQ(status.st_size, 0);
        close(files[t]);
        created.insert(names[t]);
    }
    std::set<std::string> expected;
    for (int n = 2; n < 2 + kThreads; ++n)
        expected.insert(temp_.file("PFX" + std::to_string(n) + ".tmp"));
    EXPECT_EQ(created, expected);
    EXPECT_FALSE(std::filesystem::exists(temp_.file("victim")));
    EXPECT_EQ(readFileBytes(temp_.file("PFX0.tmp")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // Empties the folder, including the planted link and the eight new files.
    for (const auto& path : std::filesystem::directory_iterator(temp_.path()))
        std::filesystem::remove(path);
}

} // namespace
