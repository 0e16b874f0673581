// Where "Save all" writes a batch's results: into a folder the user picks,
// or beside each source under its name with kBatchSuffix. Never over a
// source: the output plan refuses every output that is one of the inputs.
#pragma once

#include <QString>

inline constexpr const char* kBatchSuffix = "_small";

struct BatchDestination {
    bool chosen = false;
    // Empty: beside the sources.
    QString folder;
    // Exif, XMP and IPTC carried over from the allow list, without positions
    // and place names, as velmora-convert --keep-metadata does.
    bool keepMetadata = false;
};

// Asks which of the two and whether to keep the metadata, then for the
// folder; nothing chosen when cancelled.
BatchDestination runBatchDestinationDialog();
