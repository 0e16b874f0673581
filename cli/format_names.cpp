#include "format_names.h"

#include "velmora/convert.h"

std::string formatNames(std::string_view conjunction)
{
    const auto formats = readableFormats();
    std::string names;
    for (size_t i = 0; i < formats.size(); ++i) {
        if (i > 0)
            names += i + 1 < formats.size() ? ", " : " " + std::string(conjunction) + " ";
        names += formats[i].name;
    }
    return names;
}
