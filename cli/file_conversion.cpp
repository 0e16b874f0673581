#include "file_conversion.h"

#include "file_bytes.h"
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

    // Standard input is read up to `most` bytes, and only when its first
    // bytes are those of a picture.
    bool open(const std::string& input, uintmax_t most, std::string& error)
    {
        if (input != kStandardStream) {
            path_ = input;
            // A missing or unreadable input is left for the engine to name.
            dated_ = stat(input.c_str(), &status_) == 0 && S_ISREG(status_.st_mode);
            return true;
        }
        std::vector<uint8_t> head;
        if (!readStart(head, error)) {
            error = "cannot read standard input: " + error;
            return false;
        }
        kind_ = recogniseStart(head);
        if (kind_ == SourceKind::notPicture) {
            error = "standard input is not a picture of a format Velmora reads";
            return false;
        }
        spool_ = unnamedWorkFile(error);
        if (spool_ < 0)
            return false;
        const bool copied = head.size() <= most && replaceWholeFile(spool_, head, error) &&
                            copyStream(STDIN_FILENO, spool_, error, most - head.size());
        if (!copied || fstat(spool_, &status_) != 0) {
            error = error.empty() ? "standard input holds more than " + std::to_string(most) +
                                        " bytes (--max-input-size)"
                                  : "cannot read standard input: " + error;
            return false;
        }
        path_ = descriptorPath(spool_);
        return true;
    }

    const std::string& path() const { return path_; }
    // What standard input's first bytes are; for a file, `probed`.
    SourceKind kind(SourceKind probed) const { return spool_ >= 0 ? kind_ : probed; }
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

    // Whether the file at its path is no longer the one that was read: an
    // edit saved meanwhile, or another file put in its place.
    bool changed() const
    {
        struct stat now;
        if (!dated_)
            return false;
        return stat(path_.c_str(), &now) != 0 || now.st_dev != status_.st_dev ||
               now.st_ino != status_.st_ino || now.st_size != status_.st_size ||
               !sameTime(now.st_mtim, status_.st_mtim) || !sameTime(now.st_ctim, status_.st_ctim);
    }

    // How many names it has.
    nlink_t names() const { return status_.st_nlink; }

private:
    // The first bytes of standard input, as many as the readers recognise a
    // file by, or fewer where it ends first.
    static bool readStart(std::vector<uint8_t>& head, std::string& error)
    {
        head.resize(kRecognitionBytes);
        size_t got = 0;
        while (got < head.size()) {
            const ssize_t read = ::read(STDIN_FILENO, head.data() + got, head.size() - got);
            if (read < 0 && errno == EINTR)
                continue;
            if (read < 0) {
                error = std::strerror(errno);
                return false;
            }
            if (read == 0)
                break;
            got += static_cast<size_t>(read);
        }
        head.resize(got);
        return true;
    }

    static bool sameTime(const timespec& a, const timespec& b)
    {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }

    std::string path_;
    int spool_ = -1;
    SourceKind kind_ = SourceKind::unopenable;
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

constexpr const char* kChangedWhileConverting = "changed while converting; nothing was written";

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

// A JPEG is left as it was when its result would not save at least
// --min-saving and has as many pixels (turned upright or not): a smaller
// picture was not asked for, so nothing is lost, and a second run over its
// own results changes nothing. A damaged source is never kept: what was
// salvaged of it is the better file.
bool keepsInput(const FileOutcome& outcome, const FileRules& rules)
{
    const ConversionReport& engine = outcome.engine;
    const bool savesEnough = outcome.outputBytes * 100 <= outcome.inputBytes * (100 - rules.minSavingPercent);
    return !rules.allowLarger && engine.format == "JPEG" && !engine.damaged && !savesEnough &&
           int64_t{engine.widthOut} * engine.heightOut == int64_t{engine.widthIn} * engine.heightIn;
}

uintmax_t sizeOf(int descriptor)
{
    struct stat status{};
    fstat(descriptor, &status);
    return static_cast<uintmax_t>(status.st_size);
}

class Conversion {
public:
    Conversion(const PlannedFile& file, const FileRules& rules, const SourceProbe& probe)
        : file_(file), rules_(rules), probe_(probe)
    {
        outcome_.input = file.source.path;
        outcome_.output = file.output;
        outcome_.addedBesideInput = file.addedBesideInput;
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
        const uintmax_t most = rules_.standardInputLimit == 0 ? UINTMAX_MAX : rules_.standardInputLimit;
        if (!source_.open(file_.source.path, most, error))
            return fail(error);
        outcome_.inputBytes = source_.bytes();
        // Replaced by a new file, its other names would keep the old
        // picture; written through, a failure midway would spoil all of
        // them.
        if (source_.names() > 1 && source_.isAt(file_.output))
            return fail("it has " + std::to_string(source_.names()) +
                        " names (hard links), which in place would be parted; convert it to another name");
        if (rules_.update && source_.dated() && file_.output != kStandardStream &&
            isUpToDate(file_.output, *source_.dated())) {
            outcome_.kind = Kind::upToDate;
            return;
        }
        if (file_.createFolders && !rules_.dryRun) {
            const fs::path folder = fs::path(file_.output).parent_path();
            std::error_code failure;
            if (!folder.empty() && !fs::is_directory(folder, failure) &&
                !fs::create_directories(folder, failure) && failure)
                return fail("cannot create the folder " + folder.string() + ": " + failure.message());
        }
        // A dry run converts into a working file, to say what would
        // really happen.
        Destination destination(rules_.dryRun ? kStandardStream : file_.output);
        if (!destination.create(error))
            return fail(error);
        ConversionRequest request = rules_.settings;
        request.sourcePath = source_.path();
        request.destinationDescriptor = destination.descriptor();
        const bool rewritten = rules_.lossless && source_.kind(probe_.kind) == SourceKind::jpeg;
        outcome_.engine = rewritten ? rewriteJpeg(request) : convertImage(request);
        // An edit saved meanwhile may be what made the picture unreadable.
        if (outcome_.engine.result != kConverted)
            return fail(source_.changed() ? kChangedWhileConverting
                                          : describeFailure(outcome_.engine, file_.output, rules_.settings.salvage));
        outcome_.warnings = outcome_.engine.warnings;
        outcome_.outputBytes = outcome_.engine.bytesWritten;
        if (rules_.keepMetadata && !carryMetadata(destination.descriptor(), rewritten))
            return;
        outcome_.kind = keepsInput(outcome_, rules_) ? Kind::kept : Kind::converted;
        std::string subsampling = outcome_.engine.subsampling;
        std::string subsamplingReason = outcome_.engine.subsamplingReason;
        if (outcome_.kind == Kind::kept) {
            subsamplingReason.clear();
            outcome_.outputBytes = outcome_.inputBytes;
            // In place, the input simply stays.
            if (source_.isAt(file_.output))
                return;
            // A copy elsewhere is the same picture built anew from its
            // blocks, sharing no more than its conversion would have.
            if (!rewritten && !rewriteInto(destination.descriptor(), request, subsampling))
                return;
            outcome_.outputBytes = sizeOf(destination.descriptor());
        }
        outcome_.subsampling = subsampling;
        outcome_.subsamplingReason = subsamplingReason;
        if (rules_.dryRun) {
            if (outcome_.kind == Kind::converted)
                outcome_.kind = Kind::planned;
            return;
        }
        if (const struct stat* input = source_.dated(); rules_.keepDate && input != nullptr) {
            const timespec times[2] = {input->st_atim, input->st_mtim};
            futimens(destination.descriptor(), times);
        }
        if (source_.changed())
            return fail(kChangedWhileConverting);
        if (!destination.finish(file_.replaceExisting, error))
            return fail(error);
    }

    // Replaces the converted picture in `output` with the source's own
    // blocks, whose sampling goes to `subsampling`; false when the file
    // failed.
    bool rewriteInto(int output, const ConversionRequest& request, std::string& subsampling)
    {
        std::string error;
        if (!replaceWholeFile(output, {}, error)) {
            fail("cannot write the output: " + error);
            return false;
        }
        const ConversionReport rewrite = rewriteJpeg(request);
        if (rewrite.result != kConverted) {
            fail(describeFailure(rewrite, file_.output, rules_.settings.salvage));
            return false;
        }
        subsampling = rewrite.subsampling;
        return !rules_.keepMetadata || carryMetadata(output, true);
    }

    // Carries the source's metadata into `output`, whose pixels stand
    // upright, or are stored as the source's were when `rewritten`.
    bool carryMetadata(int output, bool rewritten)
    {
        const ConversionReport& engine = outcome_.engine;
        const MetadataCopy copy{rules_.keepGps, !rewritten, engine.widthOut, engine.heightOut, engine.exif, engine.xmp};
        std::string error;
        if (!copyMetadata(source_.path(), output, copy, error)) {
            fail(error);
            return false;
        }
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
    const SourceProbe& probe_;
    Source source_;
    FileOutcome outcome_;
};

} // namespace

FileOutcome convertFile(const PlannedFile& file, const FileRules& rules, const SourceProbe& probe)
{
    return Conversion(file, rules, probe).run();
}
