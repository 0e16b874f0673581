// The formats the engine reads, named in a sentence for people: the help,
// and the manual pages generated at build time.
#pragma once

#include <string>
#include <string_view>

// "JPEG, BMP, ... WebP or GIF" with `conjunction` "or"; in the order the
// readers are asked.
std::string formatNames(std::string_view conjunction);
