/*
 * Joins the names of the formats the engine reads into one phrase, commas between them and the
 * conjunction before the last.
 */
#include "format_names.h"

#include "velmora/convert.h"

std::string formatNames(std::string_view conjunction)
{
    const auto formats = readableFormats();
    std::string names;
    for (size_t i = 0; i < formats.size(); ++i) {
        // With formats A, B, C and "or" this gives "A, B or C"; a single format stands alone.
        if (i + 1 < formats.size() && i > 0) {
            names += ", ";
        } else if (i > 0) {
            names += ' ';
            names += conjunction;
            names += ' ';
        }
        names += formats[i].name;
    }
    return names;
}
