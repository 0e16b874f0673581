// Names, messages and sizes as the report shows them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// `text` (names, and messages that quote them) as one line that does nothing
// to the terminal: control characters, a backslash and bytes that are not
// UTF-8 are shown escaped (\n, \r, \t, \\, \x1b); well-formed non-ASCII
// characters stay as they are.
std::string printable(std::string_view text);

// "812.3 KiB": sizes for people, in powers of 1024.
std::string formatSize(uintmax_t bytes);
