/*
 * Builds the report's words for people. fileLine picks its wording from the outcome's kind, using
 * change for the percentage and notesOn with bracketed for the details in parentheses; which
 * details appear depends on the style's verbosity and on whether quality is worth stating.
 * totalLine reads per-kind counts from a map in which a missing kind counts as zero, and it adds a
 * clause only for the kinds that occurred.
 */
#include "report_lines.h"

#include "report_text.h"

#include <cstdio>

namespace {

using Kind = FileOutcome::Kind;

// "62.9% smaller" or "12.0% larger".
std::string change(uintmax_t before, uintmax_t after)
{
    // The saving is measured against the input size. For example, 1000 bytes in and 371 out gives
    // 62.9, and 1120 out gives -12.0. An empty input gives 0.0 rather than dividing by zero.
    const double saving = before > 0
        ? 100.0 * (static_cast<double>(before) - static_cast<double>(after)) / static_cast<double>(before)
        : 0.0;
    char text[48];
    // The sign is dropped and carried by the word instead, so -12.0 prints as "12.0% larger". A
    // zero change reads "0.0% smaller".
    std::snprintf(text, sizeof text, "%.1f%% %s", saving >= 0 ? saving : -saving,
                  saving >= 0 ? "smaller" : "larger");
    return text;
}

// What the line adds about a written file besides its sizes.
std::vector<std::string> notesOn(const FileOutcome& outcome, const ReportStyle& style)
{
    const ConversionReport& engine = outcome.engine;
    const bool verbose = style.verbosity == Verbosity::verbose;
    std::vector<std::string> notes;
    if (verbose)
        notes.push_back(engine.format + (engine.variant.empty() ? "" : " " + engine.variant));
    // A turn is no resize: a resize starts from the picture as turned.
    const bool turned = engine.orientation != 1;
    // Once turned, the output is compared with the upright size. A picture whose upright size is
    // 6000×4000 and that is written at 6000×4000 gets no resize note, even though its stored width
    // and height differ.
    const int32_t fromWidth = turned ? engine.uprightWidthIn : engine.widthIn;
    const int32_t fromHeight = turned ? engine.uprightHeightIn : engine.heightIn;
    if (turned)
        notes.emplace_back("turned upright");
    // A size note appears only when the size changed, or in verbose style as the plain output
    // size.
    if (engine.widthOut != fromWidth || engine.heightOut != fromHeight)
        notes.push_back(std::to_string(fromWidth) + "×" + std::to_string(fromHeight) + " → " +
                        std::to_string(engine.widthOut) + "×" + std::to_string(engine.heightOut));
    else if (verbose)
        notes.push_back(std::to_string(engine.widthOut) + "×" + std::to_string(engine.heightOut));
    // No quality is chosen where the source's own blocks are written.
    if (engine.qualityUsed == 0 && outcome.kind != Kind::kept)
        notes.emplace_back("lossless");
    else if (style.qualityChosen || verbose)
        notes.push_back("quality " + std::to_string(engine.qualityUsed));
    if (verbose && !outcome.subsampling.empty())
        notes.push_back(outcome.subsamplingReason.empty()
                            ? outcome.subsampling
                            : outcome.subsampling + " (" + outcome.subsamplingReason + ")");
    // A source with more than one page is marked "page 1 of N".
    if (engine.pages > 1)
        notes.push_back("page 1 of " + std::to_string(engine.pages));
    if (verbose) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f s", outcome.seconds);
        notes.emplace_back(seconds);
    }
    return notes;
}

// Joins the notes as " (a, b)", with the leading space included so that the result can be appended
// directly. An empty list gives an empty string, so no "()" appears.
std::string bracketed(const std::vector<std::string>& notes)
{
    std::string text;
    for (const std::string& note : notes)
        text += (text.empty() ? " (" : ", ") + note;
    return text.empty() ? text : text + ")";
}

// Zero takes the plural form, as in "0 files".
std::string counted(size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

std::string fileLine(const FileOutcome& outcome, const ReportStyle& style)
{
    // An empty result means the file gets no line here: every failed file, and up-to-date files
    // outside verbose style.
    switch (outcome.kind) {
    case Kind::converted:
        return formatSize(outcome.inputBytes) + " -> " + formatSize(outcome.outputBytes) + ", " +
               change(outcome.inputBytes, outcome.outputBytes) + bracketed(notesOn(outcome, style));
    case Kind::kept:
        // A kept file is compared with engine.bytesWritten, the size its conversion would have
        // had, not with outputBytes.
        return formatSize(outcome.inputBytes) + (style.dryRun ? ", would be kept as it is" : ", kept as it was") +
               " (as converted it would be " + formatSize(outcome.engine.bytesWritten) + ", " +
               change(outcome.inputBytes, outcome.engine.bytesWritten) + "; --allow-larger writes it)";
    case Kind::planned:
        return "would be written, " + formatSize(outcome.inputBytes) + " -> " + formatSize(outcome.outputBytes) +
               ", " + change(outcome.inputBytes, outcome.outputBytes) + bracketed(notesOn(outcome, style));
    case Kind::upToDate:
        return style.verbosity == Verbosity::verbose ? "up to date" : "";
    case Kind::failed:
        break;
    }
    return "";
}

std::string totalLine(size_t files, const std::map<Kind, size_t>& counts, size_t skipped,
                      uintmax_t bytesIn, uintmax_t bytesOut, bool dryRun)
{
    // A kind absent from the map counts as 0.
    const auto count = [&](Kind kind) {
        const auto found = counts.find(kind);
        return found == counts.end() ? size_t{0} : found->second;
    };
    std::string line = counted(files, "file", "files");
    // With no input bytes, the sizes and the percentage are left out, which avoids dividing by
    // zero.
    if (bytesIn > 0) {
        // The sign here is output minus input, the opposite of change(). For example, 212.4 MiB →
        // 61.0 MiB gives about -71.3, printed rounded as "−71 %".
        const double change =
            100.0 * (static_cast<double>(bytesOut) - static_cast<double>(bytesIn)) / static_cast<double>(bytesIn);
        char percent[32];
        // A true minus sign, as in print.
        std::snprintf(percent, sizeof percent, "%s%.0f %%", change < 0 ? "−" : "+", change < 0 ? -change : change);
        line += ", " + formatSize(bytesIn) + " → " + formatSize(bytesOut) + ", " + percent;
    }
    if (const size_t planned = count(Kind::planned); planned > 0)
        line += ", " + std::to_string(planned) + " would be written";
    // A dry run says what would be kept. Otherwise the line says what was kept, and each wording
    // agrees in number with the count.
    if (const size_t kept = count(Kind::kept); kept > 0 && dryRun)
        line += ", " + std::to_string(kept) + " would be kept as " + (kept == 1 ? "it is" : "they are");
    else if (kept > 0)
        line += ", " + std::to_string(kept) + " kept as " + (kept == 1 ? "it was" : "they were");
    if (const size_t upToDate = count(Kind::upToDate); upToDate > 0)
        line += ", " + std::to_string(upToDate) + " up to date";
    // Skipped files are those left out before any conversion, so they are counted apart from the
    // outcome kinds.
    if (skipped > 0)
        line += ", " + counted(skipped, "other file", "other files") + " skipped";
    if (const size_t failed = count(Kind::failed); failed > 0)
        line += ", " + std::to_string(failed) + " failed";
    return line;
}
