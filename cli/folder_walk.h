// Finding the files below a folder, for -r.
#pragma once

#include <sys/types.h>

#include <functional>
#include <set>
#include <string>
#include <utility>

// A folder by device and inode, whatever the path that reached it.
using FolderIdentity = std::pair<dev_t, ino_t>;

class FolderWalk {
public:
    // `excluded` folders are never entered (the output folder of the run, so
    // that a second run does not convert the outputs of the first).
    explicit FolderWalk(std::set<FolderIdentity> excluded) : visited_(std::move(excluded)) {}

    // Calls `file(path, relative)` for every file below `root` that is not a
    // folder, in byte order of names, folders after the files beside them;
    // `relative` is the path below `root`. Symbolic links are followed, but
    // every folder is entered once in the life of the walk, so that neither
    // a loop nor a second link to a folder already walked is followed. A
    // folder that cannot be read is passed to `unreadable(path, reason)`.
    void walk(const std::string& root,
              const std::function<void(const std::string&, const std::string&)>& file,
              const std::function<void(const std::string&, const std::string&)>& unreadable);

private:
    std::set<FolderIdentity> visited_;
};

// The identity of the folder at `path`, when it is one.
bool folderIdentity(const std::string& path, FolderIdentity& identity);
