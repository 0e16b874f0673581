#include "pending_output.h"

#include "interrupt_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

// Room for the hidden prefix and random suffix within a 255-byte file name,
// cut at a UTF-8 character boundary.
std::string shortenedName(std::string name)
{
    constexpr size_t kLongest = 200;
    if (name.size() <= kLongest)
        return name;
    size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    name.resize(cut);
    return name;
}

std::string randomSuffix()
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix(8, '0');
    for (char& c : suffix)
        c = digits[generator() % (sizeof digits - 1)];
    return suffix;
}

std::string systemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

} // namespace

PendingOutput::PendingOutput(std::string finalPath) : final_(std::move(finalPath)) {}

PendingOutput::~PendingOutput()
{
    discard();
}

bool PendingOutput::create(std::string& error)
{
    const fs::path finalPath(final_);
    const fs::path folder = finalPath.parent_path();
    std::string stem = ".";
    stem += shortenedName(finalPath.filename().string());
    stem += '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = (folder / (stem + randomSuffix() + ".part")).string();
        descriptor_ = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0666);
        if (descriptor_ >= 0) {
            addPendingTemporary(candidate);
            temporary_ = std::move(candidate);
            return true;
        }
        if (errno != EEXIST) {
            error = systemError("cannot create a file in " +
                                (folder.empty() ? std::string(".") : folder.string()));
            return false;
        }
    }
    error = "cannot find a free temporary name beside " + final_;
    return false;
}

bool PendingOutput::commit(bool replaceExisting, std::string& error)
{
    // The data must be on disk before the name is, or a crash could leave an
    // empty file under the final name.
    if (fsync(descriptor_) != 0 || close(descriptor_) != 0) {
        descriptor_ = -1;
        error = systemError("cannot write " + final_);
        return false;
    }
    descriptor_ = -1;
    const int renamed = replaceExisting
        ? rename(temporary_.c_str(), final_.c_str())
        : renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, final_.c_str(), RENAME_NOREPLACE);
    if (renamed != 0) {
        error = errno == EEXIST ? final_ + " already exists (add -f to replace it)"
                                : systemError("cannot write " + final_);
        return false;
    }
    forgetPendingTemporary(temporary_);
    temporary_.clear();
    return true;
}

void PendingOutput::discard()
{
    if (descriptor_ >= 0)
        close(descriptor_);
    descriptor_ = -1;
    if (temporary_.empty())
        return;
    unlink(temporary_.c_str());
    forgetPendingTemporary(temporary_);
    temporary_.clear();
}
