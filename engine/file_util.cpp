/*
 * Small POSIX file helpers: existence and folder checks, stream size, and temporary files.
 * Temporary names are the folder, the prefix, a number and ".tmp", taken from the first number
 * whose path is absent. Files are created with O_EXCL. A nameless temporary comes from O_TMPFILE
 * where the file system supports it; otherwise a named file is created and unlinked at once, under
 * a lock that stopNamingTemporaries takes and never gives back.
 */
#include "velmora/file_util.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The design caps the numbering below INT32_MAX; keep its bound.
constexpr int32_t kLastTempNumber = 2047483647;

// Held while a nameless file has its name. Never destroyed: a thread that is
// ending the process holds it to the end.
std::mutex& namingLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

} // namespace

bool FileUtil::exists(const char* path)
{
    struct stat info;
    return path != nullptr && stat(path, &info) == 0;
}

bool FileUtil::isDirectory(const char* path)
{
    if (path == nullptr)
        return false;
    // Drops one trailing slash, so "/tmp/" is checked as "/tmp"; "/" itself is kept.
    std::string trimmed(path);
    if (!trimmed.empty() && trimmed.back() == '/' && trimmed.size() > 1)
        trimmed.pop_back();
    struct stat info;
    return stat(trimmed.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileUtil::deleteIfExists(const char* path)
{
    if (path == nullptr || !exists(path))
        return true;
    // ENOENT counts as success: the file may vanish between the check and the unlink.
    return unlink(path) == 0 || errno == ENOENT;
}

int32_t FileUtil::fileSize(FILE* stream)
{
    if (stream == nullptr)
        return 0;
    // Seeks to the end and then back to the start, so the stream is left at the start. A failed
    // seek, or a size above INT32_MAX, gives 0, just as an empty file does.
    if (fseeko(stream, 0, SEEK_END) != 0)
        return 0;
    const off_t end = ftello(stream);
    if (fseeko(stream, 0, SEEK_SET) != 0 || end < 0 || end > INT32_MAX)
        return 0;
    return static_cast<int32_t>(end);
}

std::string FileUtil::temporaryFolder()
{
    const char* fromEnvironment = std::getenv("TMPDIR");
    std::string folder = (fromEnvironment != nullptr && *fromEnvironment != '\0' &&
                          isDirectory(fromEnvironment))
                             ? fromEnvironment
                             : "/tmp";
    if (folder.back() != '/')
        folder.push_back('/');
    return folder;
}

bool FileUtil::makeTempFileName(const char* prefix, const char* folder, std::string& name,
                                int32_t& number)
{
    std::string base = (folder != nullptr && *folder != '\0') ? folder : temporaryFolder();
    if (!isDirectory(base.c_str()))
        return false;
    if (base.back() != '/')
        base.push_back('/');
    base += (prefix != nullptr ? prefix : "");
    // The search resumes at the caller's number. For example, with prefix "img" and 0 and 1 taken,
    // it returns "/tmp/img2.tmp" and sets number to 2.
    for (int32_t n = number < 0 ? 0 : number; n <= kLastTempNumber; ++n) {
        std::string candidate = base + std::to_string(n) + ".tmp";
        if (!exists(candidate.c_str())) {
            name = std::move(candidate);
            number = n;
            return true;
        }
    }
    return false;
}

int FileUtil::createNamelessTempFile(const char* prefix)
{
    const std::string folder = temporaryFolder();
    const int file = open(folder.c_str(), O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    // Only the errors that mean O_TMPFILE is not supported fall back to a named file; every other
    // result is returned as it is.
    if (file >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return file;
    // O_EXCL above keeps the file from ever being linked into a folder
    // afterwards; here the name lives only while the lock is held.
    std::lock_guard lock(namingLock());
    std::string path;
    const int named = createTempFile(prefix, path);
    if (named >= 0)
        unlink(path.c_str());
    return named;
}

void FileUtil::stopNamingTemporaries()
{
    // The lock is never released, so any later fallback in createNamelessTempFile blocks before it
    // can create a named file.
    namingLock().lock();
}

int FileUtil::createTempFile(const char* prefix, std::string& name)
{
    int32_t number = 0;
    for (;;) {
        if (!makeTempFileName(prefix, nullptr, name, number))
            return -1;
        const int file = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // EEXIST means the name was taken after the existence check, so the search resumes at the
        // next number. It stops at kLastTempNumber, so ++number cannot overflow.
        if (file >= 0 || errno != EEXIST || number == kLastTempNumber)
            return file;
        ++number;
    }
}
