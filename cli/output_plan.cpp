#include "output_plan.h"

#include "pending_output.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

// One name per file: existing files by device and inode, so that links and
// different spellings of a path meet; files still to be made by their
// resolved path.
std::string fileIdentity(const std::string& path)
{
    struct stat status;
    if (stat(path.c_str(), &status) == 0)
        return "inode " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    // A name the system cannot resolve (one longer than 255 bytes) is still
    // a name of its own, not the empty path every such name would give.
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    return "path " + (error ? absolute.lexically_normal() : resolved).string();
}

bool isFolder(const std::string& path)
{
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

std::string jpegNameFor(const std::string& input, const std::string& suffix)
{
    return fs::path(input).filename().replace_extension().string() + suffix + ".jpg";
}

bool looksLikeJpegName(const std::string& path)
{
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".jpg" || extension == ".jpeg";
}

// Why the command cannot run with standard input or output as asked, or empty.
std::string standardStreamProblem(const std::vector<SourceFile>& inputs, const OutputNaming& naming,
                                  bool intoFolder)
{
    const bool readsStandardInput =
        std::any_of(inputs.begin(), inputs.end(), [](const SourceFile& input) {
            return input.path == kStandardStream && input.mirrored.empty();
        });
    if (naming.output == kStandardStream && inputs.size() != 1)
        return "-o - writes one picture to standard output, and " + std::to_string(inputs.size()) +
               " inputs were given";
    if (readsStandardInput && inputs.size() != 1)
        return "standard input (-) must be the only input";
    if (readsStandardInput && (!naming.output || intoFolder))
        return "a picture read from standard input (-) needs -o FILE or -o -";
    return "";
}

// Why `input` cannot be read as a picture at all, or empty.
std::string inputProblem(const std::string& input)
{
    struct stat status;
    if (stat(input.c_str(), &status) != 0)
        return errno == ENOENT ? "not found" : std::strerror(errno);
    if (S_ISDIR(status.st_mode))
        return "is a folder, not a picture";
    // A named pipe or a device could be read only once, or never ends.
    if (!S_ISREG(status.st_mode))
        return "not a regular file";
    return "";
}

// Why nothing may be written at `output`, or empty.
std::string outputProblem(const std::string& output, bool force)
{
    std::error_code ignored;
    if (!fs::exists(fs::symlink_status(output, ignored)))
        return "";
    if (std::string reason = unreplaceableReason(output); !reason.empty())
        return reason;
    if (!force)
        return output + " already exists (--update converts only what is newer, -f replaces it)";
    return "";
}

} // namespace

OutputPlan planOutputs(const std::vector<SourceFile>& inputs, const OutputNaming& naming,
                       bool batch)
{
    OutputPlan plan;
    const std::optional<std::string>& output = naming.output;
    const bool toStandardOutput = output == kStandardStream;
    const bool intoFolder =
        output && !toStandardOutput && (isFolder(*output) || output->ends_with('/') || batch);
    std::error_code ignored;
    if (intoFolder && !isFolder(*output)) {
        if (fs::exists(*output, ignored) || (batch && !output->ends_with('/') && looksLikeJpegName(*output)))
            plan.usageError = "with several inputs, -o must name a folder (" + *output +
                              " is not one)";
        else if (!batch)
            plan.usageError = "output folder " + *output + " does not exist";
    }
    if (plan.usageError.empty())
        plan.usageError = standardStreamProblem(inputs, naming, intoFolder);
    if (!plan.usageError.empty())
        return plan;
    const bool explicitFile = output && !intoFolder && !toStandardOutput;

    std::map<std::string, std::string> inputByIdentity;
    for (const auto& input : inputs)
        if (input.path != kStandardStream)
            inputByIdentity.emplace(fileIdentity(input.path), input.path);

    std::map<std::string, std::string> claimedBy; // output identity -> input
    std::vector<std::string> collisions;          // "a.png and a.bmp to a.jpg"
    std::set<std::string> planned;                // identities of existing inputs
    for (const auto& source : inputs) {
        const std::string& input = source.path;
        // A file named twice (a.jpg ./a.jpg, or by a link and by its name) is
        // converted once.
        if (input != kStandardStream && source.problem.empty() && inputProblem(input).empty() &&
            !planned.insert(fileIdentity(input)).second)
            continue;
        PlannedFile file;
        file.source = source;
        const bool inPlace = naming.inPlace && source.kind == SourceKind::jpeg;
        if (toStandardOutput || explicitFile)
            file.output = *output;
        else if (intoFolder && source.mirrored.empty())
            file.output = (fs::path(*output) / jpegNameFor(input, naming.suffix)).string();
        else if (intoFolder)
            file.output = ((fs::path(*output) / source.mirrored).parent_path() /
                           jpegNameFor(source.mirrored, naming.suffix))
                              .string();
        else if (inPlace)
            file.output = input;
        else
            file.output = (fs::path(input).parent_path() / jpegNameFor(input, naming.suffix)).string();
        file.replaceExisting = naming.force || naming.update || inPlace;
        file.createFolders = intoFolder;
        file.addedBesideInput = naming.inPlace && !inPlace;
        plan.files.push_back(file);
        if (toStandardOutput || input == kStandardStream)
            continue;

        PlannedFile& planned = plan.files.back();
        const std::string identity = fileIdentity(planned.output);
        const auto sameAsInput = inputByIdentity.find(identity);
        const bool intoItself = sameAsInput != inputByIdentity.end() && sameAsInput->second == input &&
                                (inPlace || (explicitFile && naming.force));
        std::string& refusal = planned.refusal;
        refusal = source.problem.empty() ? inputProblem(input) : source.problem;
        if (refusal.empty() && sameAsInput != inputByIdentity.end() && !intoItself)
            refusal = sameAsInput->second == input
                ? "the output " + planned.output + " would replace the input itself (to " +
                      "recompress it in place, add --in-place; or name outputs with --suffix or -o)"
                : "the output " + planned.output + " would replace the input " + sameAsInput->second;
        if (refusal.empty() && !intoItself)
            refusal = outputProblem(planned.output, naming.force || naming.update);
        if (const auto claimed = claimedBy.find(identity); refusal.empty() && claimed != claimedBy.end())
            collisions.push_back(claimed->second + " and " + input + " to " + planned.output);
        if (refusal.empty())
            claimedBy.emplace(identity, input);
    }
    // Found before anything is written: converting the first of two would
    // leave a result that the user could not tell from the other's.
    if (!collisions.empty()) {
        constexpr size_t kNamed = 3;
        plan.usageError = "inputs would be written to the same output, so nothing was converted: ";
        for (size_t i = 0; i < std::min(collisions.size(), kNamed); ++i)
            plan.usageError += (i == 0 ? "" : "; ") + collisions[i];
        if (collisions.size() > kNamed)
            plan.usageError += "; and " + std::to_string(collisions.size() - kNamed) + " more";
        plan.usageError += " (name them apart with --suffix, or with -r and -o from their folders)";
        plan.files.clear();
    }
    return plan;
}
