#include "folder_walk.h"

#include <sys/stat.h>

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
            // A dangling link is passed on as a file, so that its name is
            // reported instead of vanishing.
            if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
                below.push_back({path, folder.relative / name});
            else
                file(path.string(), (folder.relative / name).string());
        }
        // Reversed onto the stack, so that they are walked in name order.
        folders.insert(folders.end(), below.rbegin(), below.rend());
    }
}
