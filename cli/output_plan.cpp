#include "output_plan.h"

#include "pending_output.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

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

std::string jpegNameFor(const std::string& input)
{
    return fs::path(input).filename().replace_extension(".jpg").string();
}

// Why `input` cannot be read as a picture at all, or empty.
std::string inputProblem(const std::string& input)
{
    struct stat status;
    if (stat(input.c_str(), &status) != 0)
        return errno == ENOENT ? "not found" : std::strerror(errno);
    if (S_ISDIR(status.st_mode))
        return "is a folder, not a picture";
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
        return output + " already exists (add -f to replace it)";
    return "";
}

} // namespace

OutputPlan planOutputs(const std::vector<std::string>& inputs,
                       const std::optional<std::string>& output, bool force)
{
    OutputPlan plan;
    const bool intoFolder = output && (isFolder(*output) || output->ends_with('/'));
    if (intoFolder && !isFolder(*output)) {
        plan.usageError = "output folder " + *output + " does not exist";
        return plan;
    }
    if (inputs.size() > 1 && output && !intoFolder) {
        plan.usageError = "with several inputs, -o must name an existing folder (" + *output +
                          " is not one)";
        return plan;
    }
    const bool explicitFile = output && !intoFolder;

    std::map<std::string, std::string> inputByIdentity;
    for (const auto& input : inputs)
        inputByIdentity.emplace(fileIdentity(input), input);

    std::map<std::string, std::string> claimedBy; // output identity -> input
    for (const auto& input : inputs) {
        PlannedFile file;
        file.input = input;
        if (explicitFile)
            file.output = *output;
        else if (intoFolder)
            file.output = (fs::path(*output) / jpegNameFor(input)).string();
        else
            file.output = (fs::path(input).parent_path() / jpegNameFor(input)).string();
        file.replaceExisting = force;

        const std::string identity = fileIdentity(file.output);
        const auto sameAsInput = inputByIdentity.find(identity);
        const bool inPlace = explicitFile && force && sameAsInput != inputByIdentity.end() &&
                             sameAsInput->second == input;
        file.refusal = inputProblem(input);
        if (file.refusal.empty() && sameAsInput != inputByIdentity.end() && !inPlace)
            file.refusal = sameAsInput->second == input
                ? "the output " + file.output + " would replace the input itself (to " +
                      "recompress it in place, name it with -o and add -f)"
                : "the output " + file.output + " would replace the input " +
                      sameAsInput->second;
        if (file.refusal.empty())
            file.refusal = outputProblem(file.output, force);
        if (const auto claimed = claimedBy.find(identity);
            file.refusal.empty() && claimed != claimedBy.end())
            file.refusal = "its output " + file.output + " is also the output of " +
                           claimed->second + ", which is converted instead";
        if (file.refusal.empty())
            claimedBy.emplace(identity, input);
        plan.files.push_back(std::move(file));
    }
    return plan;
}
