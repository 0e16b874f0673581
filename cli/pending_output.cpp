#include "pending_output.h"

#include "file_bytes.h"
#include "interrupt_watch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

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

std::string systemError(const std::string& what, int number = errno)
{
    return what + ": " + std::strerror(number);
}

std::string folderOf(const std::string& path)
{
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

bool isRegularFile(const std::string& path, struct stat& status)
{
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The names or the value of an extended attribute of `path`, read whole
// however it grows between asking its size and reading it.
template <typename Read>
bool readAttributeBytes(std::vector<char>& bytes, Read read)
{
    for (;;) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0)
            return false;
        bytes.resize(static_cast<size_t>(size));
        const ssize_t got = read(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

// Namespaces whose attributes only a privileged process may set: where this
// one may not, the successor goes without them, as a copy would.
bool privilegedAttribute(const std::string& name)
{
    return name.starts_with("security.") || name.starts_with("trusted.");
}

// Gives the file behind `descriptor` the extended attributes of the regular
// file at `path`; its POSIX ACLs are among them (system.posix_acl_access).
bool inheritExtendedAttributes(const std::string& path, int descriptor, std::string& error)
{
    std::vector<char> names;
    if (!readAttributeBytes(names, [&](char* list, size_t size) { return listxattr(path.c_str(), list, size); })) {
        if (errno == ENOTSUP)
            return true;
        error = systemError("cannot read the extended attributes of " + path);
        return false;
    }
    for (size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        std::vector<char> value;
        const bool read = readAttributeBytes(value, [&](char* bytes, size_t size) {
            return getxattr(path.c_str(), name.c_str(), bytes, size);
        });
        if (!read && errno == ENODATA) // removed meanwhile
            continue;
        if (read && fsetxattr(descriptor, name.c_str(), value.data(), value.size(), 0) == 0)
            continue;
        if (read && privilegedAttribute(name) && (errno == EPERM || errno == ENOTSUP))
            continue;
        error = systemError("cannot copy the extended attribute " + name + " of " + path);
        return false;
    }
    return true;
}

// Gives the file behind `descriptor` the mode, owner and group of the regular
// file at `path`, as far as this process may, and its extended attributes.
bool inheritAttributes(const std::string& path, int descriptor, std::string& error)
{
    struct stat old{};
    if (!isRegularFile(path, old))
        return true;
    // The owner first, since a change of owner clears the set-id bits. A file
    // that keeps this process's owner would lend its rights to whoever runs
    // it, so it does not get set-id bits meant for someone else.
    struct stat now{};
    const bool sameOwner = fchown(descriptor, old.st_uid, old.st_gid) == 0 ||
        (fstat(descriptor, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid);
    fchmod(descriptor, old.st_mode & (sameOwner ? 07777 : 0777));
    return inheritExtendedAttributes(path, descriptor, error);
}

const char* kindOfEntry(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// Whether `path`, or a link on the way from it to a file, lies in /proc:
// /dev/stdout and its kin name whatever a process has open, and replacing
// them would break them for every program.
bool passesThroughProc(const std::string& path)
{
    constexpr int kMostLinks = 40; // as the kernel follows
    std::error_code error;
    fs::path current = path;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        const std::string folder = fs::weakly_canonical(fs::absolute(current).parent_path(), error);
        if (!error && (folder == "/proc" || folder.starts_with("/proc/")))
            return true;
        if (!fs::is_symlink(fs::symlink_status(current, error)))
            return false;
        const fs::path target = fs::read_symlink(current, error);
        if (error)
            return false;
        current = current.parent_path() / target; // an absolute target stays itself
    }
    return false;
}

// A symbolic link that leads to a regular file stands for that file: it is
// the file that is replaced, and the link stays. One through /proc is left
// as it is, for unreplaceableReason to refuse.
std::string linkTarget(const std::string& path)
{
    struct stat status{};
    std::error_code error;
    if (passesThroughProc(path) || lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode) || stat(path.c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode))
        return path;
    const fs::path target = fs::canonical(path, error);
    return error ? path : target.string();
}

// Why a final name that something has taken since the run was planned is
// left alone.
std::string takenNameError(const std::string& path)
{
    const std::string reason = unreplaceableReason(path);
    return reason.empty() ? path + " already exists (--update converts only what is newer, -f replaces it)" : reason;
}

} // namespace

std::string unreplaceableReason(const std::string& path)
{
    if (passesThroughProc(path))
        return "the output " + path + " is a process's open file; only regular files are replaced";
    // A link is followed: renaming over a link to a device would not write
    // into the device, but the link is how the user named it.
    struct stat status{};
    if (stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return "";
    return "the output " + path + " is " + kindOfEntry(status.st_mode) +
           (S_ISDIR(status.st_mode) ? "" : "; only regular files are replaced");
}

PendingOutput::PendingOutput(const std::string& finalPath) : final_(linkTarget(finalPath)) {}

PendingOutput::~PendingOutput()
{
    discard();
}

bool PendingOutput::create(std::string& error)
{
    const std::string folder = folderOf(final_);
    descriptor_ = open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0666);
    if (descriptor_ >= 0) {
        // Without /proc an unnamed file could never be linked.
        if (access(descriptorPath(descriptor_).c_str(), F_OK) == 0)
            return true;
        discard();
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        error = systemError("cannot create a file in " + folder);
        return false;
    }
    // A file that is going to be replaced may be private, so its successor is
    // not shown to others while it is written; commit gives it the old mode.
    struct stat existing{};
    const mode_t mode = isRegularFile(final_, existing) ? 0600 : 0666;
    const int failure = takeHiddenName([&](const std::string& name) {
        descriptor_ = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        return descriptor_ >= 0;
    });
    if (failure == 0)
        return true;
    error = systemError("cannot create a file in " + folder, failure);
    return false;
}

bool PendingOutput::commit(bool replaceExisting, std::string& error)
{
    // The data must be on disk before the name is, or a crash could leave an
    // empty file under the final name.
    if (fsync(descriptor_) != 0) {
        error = systemError("cannot write " + final_);
        return false;
    }
    if (replaceExisting) {
        // The entry may have changed since the run was planned.
        if (error = unreplaceableReason(final_); !error.empty()) {
            discard();
            return false;
        }
        if (!inheritAttributes(final_, descriptor_, error)) {
            discard();
            return false;
        }
    }
    const bool placed = temporary_.empty() && !replaceExisting ? linkNew(error)
                                                                : renameInto(replaceExisting, error);
    discard();
    return placed;
}

int PendingOutput::takeHiddenName(const std::function<bool(const std::string&)>& make)
{
    const fs::path finalPath(final_);
    const std::string stem = '.' + shortenedName(finalPath.filename().string()) + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate =
            (finalPath.parent_path() / (stem + randomSuffix() + ".part")).string();
        int failure = 0;
        const bool made = createPendingTemporary(candidate, [&] {
            if (make(candidate))
                return true;
            failure = errno;
            return false;
        });
        if (made) {
            temporary_ = candidate;
            return 0;
        }
        if (failure != EEXIST)
            return failure;
    }
    return EEXIST;
}

bool PendingOutput::linkNew(std::string& error)
{
    // linkat never replaces: a file that appeared meanwhile is kept.
    if (linkat(AT_FDCWD, descriptorPath(descriptor_).c_str(), AT_FDCWD, final_.c_str(),
               AT_SYMLINK_FOLLOW) == 0)
        return true;
    error = errno == EEXIST ? takenNameError(final_) : systemError("cannot write " + final_);
    return false;
}

bool PendingOutput::renameInto(bool replaceExisting, std::string& error)
{
    // An unnamed file gets a hidden name first: only rename replaces a file
    // in one step, so that the final name always names the old file or the
    // new one.
    if (temporary_.empty()) {
        const int failure = takeHiddenName([&](const std::string& name) {
            return linkat(AT_FDCWD, descriptorPath(descriptor_).c_str(), AT_FDCWD, name.c_str(),
                          AT_SYMLINK_FOLLOW) == 0;
        });
        if (failure != 0) {
            error = systemError("cannot write " + final_, failure);
            return false;
        }
    }
    int renamed = replaceExisting
        ? rename(temporary_.c_str(), final_.c_str())
        : renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, final_.c_str(), RENAME_NOREPLACE);
    // File systems without RENAME_NOREPLACE: link refuses a taken name too.
    if (renamed != 0 && errno == EINVAL && !replaceExisting &&
        (renamed = link(temporary_.c_str(), final_.c_str())) == 0)
        unlink(temporary_.c_str());
    if (renamed != 0) {
        error = errno == EEXIST ? takenNameError(final_) : systemError("cannot write " + final_);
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
