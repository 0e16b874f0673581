#include "file_conversion.h"

#include "file_bytes.h"
#include "jpeg_sampling.h"
#include "metadata_copy.h"
#include "pending_output.h"
#include "result_words.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The input of one conversion: a file, or standard input copied into an
// unnamed working file, which the engine and exiv2 then open by its
// /proc name.
class Source {
public:
    ~Source()
    {
        if (spool_ >= 0)
            close(spool_);
    }

    bool open(const std::string& input, std::string& error)
    {
        if (input != kStandardStream) {
            path_ = input;
            // A missing or unreadable input is left for the engine to name.
            dated_ = stat(input.c_str(), &status_) == 0 && S_ISREG(status_.st_mode);
            return true;
        }
        spool_ = unnamedWorkFile(error);
        if (spool_ < 0)
            return false;
        if (!copyStream(STDIN_FILENO, spool_, error) || fstat(spool_, &status_) != 0) {
            error = "cannot read standard input: " + error;
            return false;
        }
        path_ = descriptorPath(spool_);
        return true;
    }

    const std::string& path() const { return path_; }
    uintmax_t bytes() const { return dated_ || spool_ >= 0 ? static_cast<uintmax_t>(status_.st_size) : 0; }
    // Its date, when it is a file of its own (standard input has none).
    const struct stat* dated() const { return dated_ ? &status_ : nullptr; }

    // Whether `path` names this very file.
    bool isAt(const std::string& path) const
    {
        struct stat other;
        return dated_ && stat(path.c_str(), &other) == 0 && other.st_dev == status_.st_dev &&
               other.st_ino == status_.st_ino;
    }

private:
    std::string path_;
    int spool_ = -1;
    struct stat status_{};
    bool dated_ = false;
};

// Where the JPEG goes: a pending output file that takes its name when
// complete, or a working file that is copied to standard output.
class Destination {
public:
    explicit Destination(const std::string& output)
        : toStandardOutput_(output == kStandardStream), pending_(output)
    {
    }
    ~Destination()
    {
        if (work_ >= 0)
            close(work_);
    }

    bool create(std::string& error)
    {
        if (!toStandardOutput_)
            return pending_.create(error);
        work_ = unnamedWorkFile(error);
        return work_ >= 0;
    }

    int descriptor() const { return toStandardOutput_ ? work_ : pending_.descriptor(); }

    bool finish(bool replaceExisting, std::string& error)
    {
        if (!toStandardOutput_)
            return pending_.commit(replaceExisting, error);
        if (lseek(work_, 0, SEEK_SET) == 0 && copyStream(work_, STDOUT_FILENO, error))
            return true;
        error = "cannot write to standard output: " + (error.empty() ? std::strerror(errno) : error);
        return false;
    }

private:
    bool toStandardOutput_;
    PendingOutput pending_;
    int work_ = -1;
};

bool isUpToDate(const std::string& output, const struct stat& input)
{
    struct stat status;
    if (stat(output.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    const timespec& made = status.st_mtim;
    const timespec& changed = input.st_mtim;
    return made.tv_sec > changed.tv_sec ||
           (made.tv_sec == changed.tv_sec && made.tv_nsec >= changed.tv_nsec);
}

// A JPEG is left as it was when its result is larger and has as many pixels
// (turned upright or not): a smaller picture was not asked for, so nothing
// is lost.
bool keepsInput(const FileOutcome& outcome, const FileRules& rules)
{
    const ConversionReport& engine = outcome.engine;
    return !rules.allowLarger && engine.format == "JPEG" && outcome.outputBytes > outcome.inputBytes &&
           int64_t{engine.widthOut} * engine.heightOut == int64_t{engine.widthIn} * engine.heightIn;
}

uintmax_t sizeOf(int descriptor)
{
    struct stat status{};
    fstat(descriptor, &status);
    return static_cast<uintmax_t>(status.st_size);
}

bool copyInput(const std::string& input, int output, std::string& error)
{
    const int descriptor = open(input.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    std::vector<uint8_t> bytes;
    const bool read = descriptor >= 0 && readWholeFile(descriptor, bytes, error);
    if (descriptor < 0)
        error = std::strerror(errno);
    else
        close(descriptor);
    return read && replaceWholeFile(output, bytes, error);
}

class Conversion {
public:
    Conversion(const PlannedFile& file, const FileRules& rules) : file_(file), rules_(rules)
    {
        outcome_.input = file.source.path;
        outcome_.output = file.output;
    }

    FileOutcome run()
    {
        const auto start = std::chrono::steady_clock::now();
        convert();
        outcome_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return std::move(outcome_);
    }

private:
    using Kind = FileOutcome::Kind;

    void convert()
    {
        if (!file_.refusal.empty())
            return fail(file_.refusal);
        std::string error;
        if (!source_.open(file_.source.path, error))
            return fail(error);
        outcome_.inputBytes = source_.bytes();
        if (rules_.update && source_.dated() && file_.output != kStandardStream &&
            isUpToDate(file_.output, *source_.dated())) {
            outcome_.kind = Kind::upToDate;
            return;
        }
        if (rules_.dryRun) {
            outcome_.kind = Kind::planned;
            return;
        }
        if (file_.createFolders) {
            const fs::path folder = fs::path(file_.output).parent_path();
            std::error_code failure;
            if (!folder.empty() && !fs::is_directory(folder, failure) &&
                !fs::create_directories(folder, failure) && failure)
                return fail("cannot create the folder " + folder.string() + ": " + failure.message());
        }
        Destination destination(file_.output);
        if (!destination.create(error))
            return fail(error);
        ConversionRequest request = rules_.settings;
        request.sourcePath = source_.path();
        request.destinationDescriptor = destination.descriptor();
        outcome_.engine = convertImage(request);
        if (outcome_.engine.result != kConverted)
            return fail(describeFailure(outcome_.engine, file_.output, rules_.settings.salvage));
        outcome_.warnings = outcome_.engine.warnings;
        outcome_.outputBytes = outcome_.engine.bytesWritten;
        if (rules_.keepMetadata && !carryMetadata(destination.descriptor()))
            return;
        outcome_.kind = keepsInput(outcome_, rules_) ? Kind::kept : Kind::converted;
        if (outcome_.kind == Kind::converted)
            outcome_.subsampling = chromaSubsampling(destination.descriptor());
        if (outcome_.kind == Kind::kept) {
            outcome_.outputBytes = outcome_.inputBytes;
            // In place, the input simply stays.
            if (source_.isAt(file_.output))
                return;
            if (!copyInput(source_.path(), destination.descriptor(), error))
                return fail("cannot copy the input: " + error);
            // A copy shares no more than a converted file would have.
            std::string warning;
            if (!dropMetadata(destination.descriptor(), rules_.keepMetadata, rules_.keepGps, warning))
                return fail(warning);
            if (!warning.empty())
                outcome_.warnings.push_back(warning);
            outcome_.outputBytes = sizeOf(destination.descriptor());
        }
        if (const struct stat* input = source_.dated(); rules_.keepDate && input != nullptr) {
            const timespec times[2] = {input->st_atim, input->st_mtim};
            futimens(destination.descriptor(), times);
        }
        if (!destination.finish(file_.replaceExisting, error))
            return fail(error);
    }

    bool carryMetadata(int output)
    {
        const MetadataCopy copy{rules_.keepGps, outcome_.engine.widthOut, outcome_.engine.heightOut};
        std::string warning;
        const bool written = copyMetadata(source_.path(), output, copy, warning);
        if (!written) {
            fail(warning);
            return false;
        }
        if (!warning.empty())
            outcome_.warnings.push_back(warning);
        outcome_.outputBytes = sizeOf(output);
        return true;
    }

    void fail(const std::string& cause)
    {
        outcome_.kind = Kind::failed;
        outcome_.cause = cause;
    }

    const PlannedFile& file_;
    const FileRules& rules_;
    Source source_;
    FileOutcome outcome_;
};

} // namespace

FileOutcome convertFile(const PlannedFile& file, const FileRules& rules)
{
    return Conversion(file, rules).run();
}
