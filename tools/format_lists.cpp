// Fills the lists of formats into the files that must be static (the
// desktop entries, the completion, the manual pages) at build time, from
// what the readers declare:
//
//   velmora-format-lists TEMPLATE OUTPUT
//
// writes TEMPLATE to OUTPUT with @FORMAT_NAMES@ ("JPEG, ... WebP and GIF"),
// @MIME_TYPES@ ("image/jpeg;...;image/gif;") and @SUFFIX_PATTERN@ (a bash
// extended pattern: "jp?(e)g|jpe|...|gif") replaced.
#include "format_names.h"
#include "velmora/convert.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::vector<std::string_view> words(std::string_view list)
{
    std::vector<std::string_view> split;
    while (!list.empty()) {
        const size_t end = std::min(list.find(' '), list.size());
        split.push_back(list.substr(0, end));
        list.remove_prefix(std::min(end + 1, list.size()));
    }
    return split;
}

std::string mimeTypes()
{
    std::string list;
    for (const PictureFormat& format : readableFormats())
        for (const std::string_view type : words(format.mimeTypes))
            (list += type) += ';';
    return list;
}

// One pattern for two suffixes that differ by one letter more ("tif" and
// "tiff": "tif?(f)") or by one letter in the same place ("heic" and "heif":
// "hei[cf]"); empty when they differ more.
std::string mergedPair(std::string_view first, std::string_view second)
{
    size_t at = 0;
    while (at < first.size() && at < second.size() && first[at] == second[at])
        ++at;
    if (second.size() == first.size() + 1 && first.substr(at) == second.substr(at + 1))
        return std::string(first.substr(0, at)) + "?(" + second[at] + ")" + std::string(first.substr(at));
    if (second.size() == first.size() && at < first.size() && first.substr(at + 1) == second.substr(at + 1))
        return std::string(first.substr(0, at)) + "[" + first[at] + second[at] + "]" +
               std::string(first.substr(at + 1));
    return {};
}

// Each format's suffixes, neighbours merged where one pattern says both.
std::string suffixPattern()
{
    std::string pattern;
    for (const PictureFormat& format : readableFormats()) {
        const std::vector<std::string_view> suffixes = words(format.suffixes);
        for (size_t i = 0; i < suffixes.size(); ++i) {
            std::string alternative(suffixes[i]);
            if (i + 1 < suffixes.size()) {
                if (std::string merged = mergedPair(suffixes[i], suffixes[i + 1]); !merged.empty()) {
                    alternative = std::move(merged);
                    ++i;
                }
            }
            if (!pattern.empty())
                pattern += '|';
            pattern += alternative;
        }
    }
    return pattern;
}

void replaceAll(std::string& text, std::string_view placeholder, const std::string& value)
{
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TEMPLATE OUTPUT\n", argv[0]);
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    std::ostringstream read;
    read << input.rdbuf();
    if (!input) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    std::string text = read.str();
    replaceAll(text, "@FORMAT_NAMES@", formatNames("and"));
    replaceAll(text, "@MIME_TYPES@", mimeTypes());
    replaceAll(text, "@SUFFIX_PATTERN@", suffixPattern());
    std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
    output << text;
    if (!output.flush()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
