// How a written JPEG samples its colour, for the reports.
#pragma once

#include <string>

// "4:2:0", "4:2:2", "4:4:4" (and the rarer "4:4:0", "4:1:1") for a colour
// JPEG, "gray" for one component, read by libjpeg from the frame header of
// the file behind `descriptor`; empty when it cannot be read.
std::string chromaSubsampling(int descriptor);
