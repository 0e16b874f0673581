// An output file that is written under a temporary name in its own folder
// and takes its final name only once it is complete, so that a failed or
// interrupted conversion never leaves a partial file under that name.
#pragma once

#include <string>

class PendingOutput {
public:
    explicit PendingOutput(std::string finalPath);
    ~PendingOutput(); // removes the temporary unless it was committed
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Creates a new, empty temporary beside the final name, never reusing or
    // following an existing entry; its mode is 0666 less the umask, as for
    // any new file.
    bool create(std::string& error);
    const std::string& temporaryPath() const { return temporary_; }

    // Flushes the temporary to disk and renames it to the final name. Without
    // `replaceExisting` a file that has appeared under the final name in the
    // meantime is kept and the commit fails.
    bool commit(bool replaceExisting, std::string& error);

private:
    void discard();

    std::string final_;
    std::string temporary_;
    int descriptor_ = -1;
};
