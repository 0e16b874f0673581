/*
 * Builds the one-line JSON object for a file outcome. quoted escapes text that printable has
 * already cleaned, and statusOf turns the outcome kind into a word. JsonObject appends name-value
 * pairs in call order until closed adds the final brace. jsonLine picks fields by kind, so sizes,
 * dimensions and timing appear only for converted or kept files, and the cause only for failures.
 */
#include "json_report.h"

#include "report_text.h"

#include <cstdio>

namespace {

using Kind = FileOutcome::Kind;

std::string quoted(std::string_view text)
{
    std::string json = "\"";
    for (const char c : printable(text)) {
        // printable leaves no control character, so only these need escaping.
        if (c == '"' || c == '\\')
            json += '\\';
        json += c;
    }
    return json + '"';
}

const char* statusOf(Kind kind)
{
    switch (kind) {
    case Kind::converted:
        return "converted";
    case Kind::kept:
        return "kept";
    case Kind::failed:
        return "failed";
    case Kind::upToDate:
        return "up to date";
    case Kind::planned:
        return "planned";
    }
    // Reached only for a value outside the enumerators; the status then becomes an empty JSON
    // string.
    return "";
}

class JsonObject {
public:
    void text(const char* name, std::string_view value) { add(name, quoted(value)); }
    void number(const char* name, uintmax_t value) { add(name, std::to_string(value)); }
    void seconds(const char* name, double value)
    {
        char text[32];
        // Three decimals, so 1.23456 seconds is written as 1.235.
        std::snprintf(text, sizeof text, "%.3f", value);
        add(name, text);
    }
    void texts(const char* name, const std::vector<std::string>& values)
    {
        std::string list = "[";
        for (const std::string& value : values)
            list += (list.size() > 1 ? ", " : "") + quoted(value);
        add(name, list + "]");
    }
    std::string closed() const { return json_ + "}"; }

private:
    void add(const char* name, const std::string& value)
    {
        // Same test as in texts: the first pair after the opening brace gets no leading comma.
        json_ += (json_.size() > 1 ? ", \"" : "\"") + std::string(name) + "\": " + value;
    }
    std::string json_ = "{";
};

} // namespace

std::string jsonLine(const FileOutcome& outcome)
{
    JsonObject object;
    object.text("input", outcome.input);
    object.text("output", outcome.output);
    object.text("status", statusOf(outcome.kind));
    const ConversionReport& engine = outcome.engine;
    if (!engine.format.empty()) {
        object.text("format", engine.format);
        object.text("variant", engine.variant);
    }
    // A failed file reports no input size.
    if (outcome.kind != Kind::failed)
        object.number("input_bytes", outcome.inputBytes);
    if (outcome.kind == Kind::converted || outcome.kind == Kind::kept) {
        object.number("output_bytes", outcome.outputBytes);
        // For a kept file, output_bytes is the file that stayed and converted_bytes is what the
        // engine wrote for it.
        if (outcome.kind == Kind::kept)
            object.number("converted_bytes", engine.bytesWritten);
        object.number("width_in", static_cast<uintmax_t>(engine.widthIn));
        object.number("height_in", static_cast<uintmax_t>(engine.heightIn));
        object.number("width", static_cast<uintmax_t>(engine.widthOut));
        object.number("height", static_cast<uintmax_t>(engine.heightOut));
        object.number("quality", static_cast<uintmax_t>(engine.qualityUsed));
        if (!outcome.subsampling.empty())
            object.text("subsampling", outcome.subsampling);
        if (!outcome.subsamplingReason.empty())
            object.text("subsampling_reason", outcome.subsamplingReason);
        object.seconds("seconds", outcome.seconds);
    }
    if (!outcome.warnings.empty())
        object.texts("warnings", outcome.warnings);
    if (outcome.kind == Kind::failed)
        object.text("cause", outcome.cause);
    return object.closed();
}
