// An output file that is written without a name, or under a hidden temporary
// name, in its own folder and takes its final name only once it is complete,
// so that a failed or interrupted conversion never leaves a partial file
// under that name.
#pragma once

#include <functional>
#include <string>

// Why the entry at `path` may never be replaced, not even with --force: it
// is, or a symbolic link leads to, something other than a regular file (a
// folder, a device, a named pipe, a socket). Empty when there is nothing
// there or a regular file.
std::string unreplaceableReason(const std::string& path);

class PendingOutput {
public:
    // A symbolic link at `finalPath` that leads to a regular file stands for
    // that file, which is written instead; the link stays.
    explicit PendingOutput(const std::string& finalPath);
    ~PendingOutput(); // removes the temporary unless it was committed
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Creates a new, empty file in the final name's folder: unnamed
    // (O_TMPFILE) where the file system allows, so that even a killed process
    // leaves nothing; elsewhere under a hidden name, never reusing or
    // following an existing entry.
    bool create(std::string& error);
    // The open file, empty until written, for reading and writing (metadata
    // is added to what the engine wrote).
    int descriptor() const { return descriptor_; }

    // Flushes the file to disk and gives it the final name. Without
    // `replaceExisting` a file that has appeared under the final name in the
    // meantime is kept and the commit fails. A file that is replaced hands
    // its mode on, and its owner and group where the process may set them,
    // and its extended attributes and ACLs (those of the security and
    // trusted namespaces only where the process may set them; any other
    // that cannot be copied fails the commit); a new file has mode 0666
    // less the umask.
    bool commit(bool replaceExisting, std::string& error);

private:
    // Makes an entry under a free hidden name beside the final one through
    // `make` and keeps that name as the temporary; answers 0 or the errno.
    int takeHiddenName(const std::function<bool(const std::string&)>& make);
    bool linkNew(std::string& error);
    bool renameInto(bool replaceExisting, std::string& error);
    void discard();

    std::string final_;
    std::string temporary_; // the hidden name, while there is one
    int descriptor_ = -1;
};
