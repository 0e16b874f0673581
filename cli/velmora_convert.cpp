// velmora-convert: recompresses picture files as JPEG from the command line.
#include "batch.h"
#include "batch_report.h"
#include "convert_options.h"
#include "input_gathering.h"
#include "interrupt_watch.h"
#include "metadata_copy.h"
#include "output_plan.h"
#include "report_text.h"
#include "standard_streams.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

// Exit statuses: 0 when all files were converted, 1 when some failed, 2 for a usage error. An
// interrupted run ends with 128 plus the signal number instead.
constexpr int kAllConverted = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

// The message may quote file names, so it goes through printable. An empty message prints only the
// hint line.
int usageError(const char* program, const std::string& message)
{
    if (!message.empty())
        std::fprintf(stderr, "%s: %s\n", program, printable(message).c_str());
    std::fprintf(stderr, "Try '%s --help' for more information.\n", program);
    return kUsageError;
}

ReportStyle reportStyle(const ConvertOptions& options)
{
    ReportStyle style;
    style.verbosity = options.verbosity;
    style.json = options.json;
    // Standard output may carry the picture itself.
    style.lines = options.naming.output == kStandardStream ? stderr : stdout;
    // Progress is shown only when stderr is a terminal and the style is not quiet.
    style.showProgress = isatty(STDERR_FILENO) == 1 && options.verbosity != Verbosity::quiet;
    style.qualityChosen = options.rules.settings.targetBytes != 0;
    style.dryRun = options.rules.dryRun;
    return style;
}

} // namespace

int main(int argc, char** argv)
{
    // This runs before anything else opens a file, so a closed descriptor 0 to 2 cannot be handed
    // out to an output.
    const ClosedStandardStreams closed = openClosedStandardStreams();
    const char* program = "velmora-convert";
    const CommandLine line = parseCommandLine(argc, argv);
    switch (line.action) {
    case CommandLine::Action::ShowHelp:
        std::fputs(helpText(program).c_str(), stdout);
        return kAllConverted;
    case CommandLine::Action::ShowVersion:
        std::printf("%s %s\n", program, VELMORA_VERSION);
        return kAllConverted;
    case CommandLine::Action::UsageError:
        return usageError(program, line.error);
    case CommandLine::Action::Convert:
        break;
    }
    const ConvertOptions& options = line.options;
    const bool readsStandardInput =
        options.filesFrom == kStandardStream ||
        std::find(options.inputs.begin(), options.inputs.end(), kStandardStream) != options.inputs.end();
    // The closed stream has by now been replaced with /dev/null, so reading it would quietly see
    // empty input; the run is refused instead.
    if (closed.input && readsStandardInput)
        return usageError(program, "standard input is closed; - and --files-from - read it");
    // A dry run writes no picture, so a closed or terminal standard output is no obstacle then.
    if (closed.output && options.naming.output == kStandardStream && !options.rules.dryRun)
        return usageError(program, "-o - writes to standard output, which is closed");
    if (options.naming.output == kStandardStream && !options.rules.dryRun && isatty(STDOUT_FILENO) == 1)
        return usageError(program, "-o - would write the picture to the terminal; redirect it to a file "
                                   "or a pipe");
    const GatheredInputs inputs = gatherInputs(options);
    if (!inputs.error.empty())
        return usageError(program, inputs.error);
    // The run counts as a batch when it has more than one input, recurses into folders, or reads a
    // list of files.
    const bool batch = options.inputs.size() > 1 || options.recursive || options.filesFrom;
    const OutputPlan plan = planOutputs(inputs.files, options.naming, batch);
    if (!plan.usageError.empty())
        return usageError(program, plan.usageError);

    prepareMetadataCopy();
    startInterruptWatch();
    size_t notStarted = 0;
    size_t failures = 0;
    {
        // The report lives in its own scope, so it ends before the interruption message or the
        // exit status is produced.
        BatchReport report(plan.files.size(), inputs.skipped, reportStyle(options));
        notStarted = convertAll(plan.files, options.rules, options.jobs, report);
        failures = report.failures();
    }
    // An interruption outranks failures. For example, signal 2 exits with status 130.
    if (const int signal = interruptSignal(); signal != 0) {
        std::fprintf(stderr, "%s: interrupted; %zu file(s) not converted\n", program, notStarted);
        return 128 + signal;
    }
    return failures == 0 ? kAllConverted : kSomeFailed;
}
