// Finding the files below a folder, for -r.
#pragma once

#include <sys/types.h>

#include <functional>
#include <set>
#include <string>
#include <utility>

// A folder by device and inode, whatever the path that reached it.
using FolderIdentity = std::pair<dev_t, ino_t>;

// How far a walk goes, as find's options say it.
struct WalkLimits {
    bool followLinks = false;   // -L: symbolic links to folders are walked too
    bool oneFileSystem = false; // -x: no folder on another file system is entered
};

class FolderWalk {
public:
    // `excluded` folders are never entered (the output folder of the run, so
    // that a second run does not convert the outputs of the first).
    FolderWalk(std::set<FolderIdentity> excluded, WalkLimits limits)
        : visited_(std::move(excluded)), limits_(limits)
    {
    }

    // Calls `file(path, relative)` for every file below `root` that is not a
    // folder, in byte order of names, folders after the files beside them;
    // `relative` is the path below `root`. `root` itself may be a link to a
    // folder; below it, symbolic links to folders are followed only as the
    // limits say, and every folder is entered once in the life of the walk,
    // so that neither a loop nor a second link to a folder already walked is
    // followed. The system's own folders (/proc, /sys, /dev and any file
    // system of their kinds) are never entered. A folder that cannot be read,
    // and a root that may not be walked, is passed to
    // `unreadable(path, reason)`.
    void walk(const std::string& root,
              const std::function<void(const std::string&, const std::string&)>& file,
              const std::function<void(const std::string&, const std::string&)>& unreadable);

private:
    std::set<FolderIdentity> visited_;
    WalkLimits limits_;
};

// The identity of the folder at `path`, when it is one.
bool folderIdentity(const std::string& path, FolderIdentity& identity);
