/*
 * Makes names and sizes fit for a terminal line. printable walks the text byte by byte, copying
 * whole each well-formed multi-byte UTF-8 character that multiByteCharacterLength finds, and
 * escaping everything else that is not printable ASCII. formatSize scales a byte count by 1024 and
 * shows it to one decimal.
 */
#include "report_text.h"

#include <cstdio>
#include <iterator>

namespace {

// Length of the well-formed UTF-8 character of two or more bytes at `text`,
// or 0. C1 controls (U+0080 to U+009F) count as not well-formed: terminals
// act on them.
size_t multiByteCharacterLength(std::string_view text)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto isContinuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    const unsigned char lead = byte(0);
    size_t length = 0;
    // A lead of 0xC2 followed by 0x80 to 0x9F would encode a C1 control, so that pair gets length
    // 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = lead == 0xC2 && isContinuation(1) && byte(1) < 0xA0 ? 0 : 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    // Each continuation byte is checked against the end of the text, so a sequence cut short
    // returns 0.
    for (size_t i = 1; i < length; ++i)
        if (!isContinuation(i))
            return 0;
    // Overlong forms, UTF-16 surrogates and code points above U+10FFFF.
    if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0) ||
        (lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) >= 0x90))
        return 0;
    return length;
}

} // namespace

std::string printable(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A byte that starts no valid character falls through and is escaped alone as \xNN, so the
        // next byte is tried afresh.
        if (c >= 0x80) {
            if (const size_t length = multiByteCharacterLength(text.substr(i)); length > 0) {
                shown.append(text.substr(i, length));
                i += length;
                continue;
            }
        }
        ++i;
        switch (c) {
        case '\\':
            shown += "\\\\";
            continue;
        case '\n':
            shown += "\\n";
            continue;
        case '\r':
            shown += "\\r";
            continue;
        case '\t':
            shown += "\\t";
            continue;
        }
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
            continue;
        }
        // For example, ESC (0x1b) becomes "\x1b" and a stray 0xff becomes "\xff".
        static const char digits[] = "0123456789abcdef";
        shown += "\\x";
        shown += digits[c >> 4];
        shown += digits[c & 0xF];
    }
    return shown;
}

std::string formatSize(uintmax_t bytes)
{
    static const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    // Sizes under 1024 are shown as an exact count of bytes.
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    // Scaling stops at TiB, so anything larger is shown as a count of TiB. For example, 832819
    // bytes is 813.3 KiB.
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}
