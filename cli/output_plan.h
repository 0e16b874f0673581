// Which file each input is written to, and which inputs must not be written
// at all because their output would destroy something.
#pragma once

#include "velmora/convert.h"

#include <optional>
#include <string>
#include <vector>

// The name of standard input as an input, and of standard output as -o.
inline constexpr const char* kStandardStream = "-";

// An input of the run and where it was found.
struct SourceFile {
    std::string path;
    // Its path below the folder that was walked or relative to the list that
    // named it, which -o FOLDER reproduces; empty for a file named on the
    // command line, whose output goes straight into the folder.
    std::string mirrored;
    // Found in a walked folder or read from a list rather than named on the
    // command line: such a file that is not a picture is skipped quietly.
    bool found = false;
    // What its first bytes are, as far as the run needed to know.
    SourceKind kind = SourceKind::otherPicture;
    // Why it could not even be looked at (a folder that cannot be read), or empty.
    std::string problem;
};

// How outputs are named, as the command line asks.
struct OutputNaming {
    std::optional<std::string> output; // -o: a file, a folder, or "-" for standard output
    bool force = false;
    bool inPlace = false; // JPEG inputs are recompressed into themselves
    std::string suffix;   // added to NAME in NAME.jpg
    // An existing output may be replaced, and is when older than its input
    // (the conversion leaves it when it is not).
    bool update = false;
};

struct PlannedFile {
    SourceFile source;
    std::string output;
    bool replaceExisting = false; // the output may take the place of an existing file
    bool createFolders = false;   // the folders of the output are made when missing
    // In an in-place run, an input that is not recompressed into itself: its
    // output is added beside it, and both stay.
    bool addedBesideInput = false;
    std::string refusal;          // why this input is not converted; empty when it is
};

struct OutputPlan {
    std::vector<PlannedFile> files;
    std::string usageError; // the whole command is wrong; files is empty
};

// Maps `inputs` to outputs: NAME.jpg (NAME + suffix + .jpg) beside each
// input, JPEG inputs to themselves with inPlace, or as `output` says (a file
// for one input, standard output for one input, or a folder). `batch` says
// that the inputs are several or came from a walk or a list, so that `output`
// is a folder even before it exists. Refuses an output that exists unless
// `force` or `update`, that is one of the inputs (unless this is the one input and
// `output` names it explicitly, with `force`, or inPlace asks for it). Two
// inputs that map to one output make the whole command wrong.
OutputPlan planOutputs(const std::vector<SourceFile>& inputs, const OutputNaming& naming,
                       bool batch);
