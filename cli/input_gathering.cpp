#include "input_gathering.h"

#include "folder_walk.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

using FileCloser = int (*)(FILE*);

// The names of the list `from` ("-": standard input), one a line or ended
// by NUL, empty ones left out; false with `error` set when it cannot be read.
bool readNameList(const std::string& from, bool nulSeparated, std::vector<std::string>& names,
                  std::string& error)
{
    const bool standardInput = from == kStandardStream;
    std::unique_ptr<FILE, FileCloser> owned(standardInput ? nullptr : std::fopen(from.c_str(), "rbe"),
                                            std::fclose);
    FILE* stream = standardInput ? stdin : owned.get();
    if (stream == nullptr) {
        error = "cannot read the list " + from + ": " + std::strerror(errno);
        return false;
    }
    const int separator = nulSeparated ? '\0' : '\n';
    std::string name;
    for (int c; (c = std::getc(stream)) != EOF;) {
        if (c != separator) {
            // No system call takes a longer name, and an endless one would
            // fill memory.
            if (name.size() + 1 >= PATH_MAX) {
                error = "a name in the list " + from + " is longer than the system allows (" +
                        std::to_string(PATH_MAX - 1) + " bytes)";
                return false;
            }
            name += static_cast<char>(c);
            continue;
        }
        if (!name.empty())
            names.push_back(std::move(name));
        name.clear();
    }
    if (std::ferror(stream)) {
        error = "cannot read the list " + from + ": " + std::strerror(errno);
        return false;
    }
    if (!name.empty())
        names.push_back(std::move(name));
    return true;
}

// The path that -o FOLDER reproduces for a listed name: the name itself when
// it stays below the current folder, else nothing (the output goes straight
// into the folder).
std::string mirroredListName(const std::string& name)
{
    const fs::path path = fs::path(name).lexically_normal();
    if (path.is_absolute() || path.empty() || *path.begin() == "..")
        return "";
    return path.string();
}

class Gathering {
public:
    explicit Gathering(const ConvertOptions& options)
        : options_(options), walk_(excludedFolders(options), options.walkLimits)
    {
        if (options.naming.output)
            folderIdentity(*options.naming.output, output_);
    }

    void add(const std::string& path, bool found, const std::string& mirrored)
    {
        if (options_.recursive && isFolder(path)) {
            FolderIdentity folder;
            if (gathered_.error.empty() && folderIdentity(path, folder) && output_ == folder) {
                gathered_.error = "-o " + *options_.naming.output + " is the folder " + path +
                                  " being converted; name another folder for the outputs, or write them "
                                  "beside the inputs with --suffix or --in-place";
                return;
            }
            // Of several folders named, each is made again under its own
            // name, so that same-named files in them stay apart.
            const std::string under = !mirrored.empty() || options_.inputs.size() < 2 ? mirrored : folderName(path);
            walk_.walk(
                path,
                [&](const std::string& file, const std::string& relative) {
                    addFound(file, under.empty() ? relative : (fs::path(under) / relative).string());
                },
                [&](const std::string& folder, const std::string& reason) {
                    gathered_.files.push_back({folder, "", true, SourceKind::unopenable,
                                               "cannot be read: " + reason});
                });
            return;
        }
        if (found) {
            addFound(path, mirrored);
            return;
        }
        SourceFile source{path, "", false, SourceKind::otherPicture, ""};
        if (options_.naming.inPlace && path != kStandardStream)
            source.kind = recogniseSource(path);
        gathered_.files.push_back(std::move(source));
    }

    GatheredInputs& result() { return gathered_; }

private:
    static std::set<FolderIdentity> excludedFolders(const ConvertOptions& options)
    {
        FolderIdentity identity;
        if (options.naming.output && folderIdentity(*options.naming.output, identity))
            return {identity};
        return {};
    }

    // The last name of the folder at `path` ("photos" of "a/photos/" and of
    // "." in it); empty for the root.
    static std::string folderName(const std::string& path)
    {
        std::error_code error;
        const fs::path resolved = fs::canonical(path, error);
        return error ? fs::path(path).lexically_normal().parent_path().filename().string()
                     : resolved.filename().string();
    }

    static bool isFolder(const std::string& path)
    {
        struct stat status;
        return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    }

    // A file from a walk or a list joins the run when it is a picture, or
    // when it cannot be opened (missing, a dangling link, not readable), so
    // that the cause is reported; a file that is not a picture and an entry
    // that is no file at all (a fifo, a device) are counted as skipped.
    void addFound(const std::string& path, const std::string& mirrored)
    {
        const SourceKind kind = recogniseSource(path);
        struct stat status;
        const bool special = stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
        if (kind == SourceKind::notPicture || (kind == SourceKind::unopenable && special)) {
            ++gathered_.skipped;
            return;
        }
        gathered_.files.push_back({path, mirrored, true, kind, ""});
    }

    const ConvertOptions& options_;
    FolderIdentity output_{}; // of the -o folder, when there is one
    FolderWalk walk_;
    GatheredInputs gathered_;
};

} // namespace

GatheredInputs gatherInputs(const ConvertOptions& options)
{
    Gathering gathering(options);
    for (const std::string& input : options.inputs)
        gathering.add(input, false, "");
    if (options.filesFrom) {
        std::vector<std::string> names;
        if (!readNameList(*options.filesFrom, options.nulSeparated, names, gathering.result().error))
            return std::move(gathering.result());
        for (const std::string& name : names)
            // A listed "-" is a file of that name, not standard input.
            gathering.add(name == kStandardStream ? "./-" : name, true, mirroredListName(name));
    }
    return std::move(gathering.result());
}
