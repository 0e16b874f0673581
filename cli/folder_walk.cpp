#include "folder_walk.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

bool folderIdentity(const std::string& path, FolderIdentity& identity)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    identity = {status.st_dev, status.st_ino};
    return true;
}

namespace {

// Folders of the system's own pseudo file systems: a walk through them reads
// the machine's state, not pictures, and some of their files block or never
// end.
bool isSystemFolder(const fs::path& path)
{
    struct statfs system;
    if (statfs(path.c_str(), &system) == 0 &&
        (system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC ||
         system.f_type == DEVPTS_SUPER_MAGIC))
        return true;
    std::error_code error;
    const fs::path resolved = fs::canonical(path, error);
    if (error)
        return false;
    // The first name below the root.
    auto part = resolved.begin();
    if (part == resolved.end() || ++part == resolved.end())
        return false;
    return *part == "proc" || *part == "sys" || *part == "dev";
}

} // namespace

void FolderWalk::walk(const std::string& root,
                      const std::function<void(const std::string&, const std::string&)>& file,
                      const std::function<void(const std::string&, const std::string&)>& unreadable)
{
    // Depth first with an explicit stack: a deep tree cannot exhaust the
    // call stack.
    struct Pending {
        fs::path path;
        fs::path relative;
    };
    if (isSystemFolder(root)) {
        unreadable(root, "a folder of the system (/proc, /sys, /dev), which is never walked");
        return;
    }
    struct stat rootStatus;
    const dev_t rootDevice = stat(root.c_str(), &rootStatus) == 0 ? rootStatus.st_dev : 0;
    std::vector<Pending> folders{{fs::path(root), fs::path()}};
    while (!folders.empty()) {
        const Pending folder = std::move(folders.back());
        folders.pop_back();
        FolderIdentity identity;
        if (!folderIdentity(folder.path.string(), identity) || !visited_.insert(identity).second)
            continue;
        std::error_code error;
        std::vector<fs::path> names;
        for (fs::directory_iterator entries(folder.path, error), end; !error && entries != end;
             entries.increment(error))
            names.push_back(entries->path().filename());
        if (error) {
            unreadable(folder.path.string(), error.message());
            continue;
        }
        std::sort(names.begin(), names.end());
        std::vector<Pending> below;
        for (const fs::path& name : names) {
            const fs::path path = folder.path / name;
            struct stat status;
            struct stat entry;
            // A dangling link is passed on as a file, so that its name is
            // reported instead of vanishing.
            if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
                file(path.string(), (folder.relative / name).string());
                continue;
            }
            const bool link = lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
            if ((link && !limits_.followLinks) || (limits_.oneFileSystem && status.st_dev != rootDevice) ||
                isSystemFolder(path))
                continue;
            below.push_back({path, folder.relative / name});
        }
        // Reversed onto the stack, so that they are walked in name order.
        folders.insert(folders.end(), below.rbegin(), below.rend());
    }
}
