// Turns the engine's result codes into the words the command-line tool prints.
#pragma once

#include <string>

// What `code` (a ConvertToJpeg answer) means for the user, in a few words,
// e.g. "not found". `output` names the file that could not be written where
// the words are about the output.
std::string describeResult(int code, const std::string& output);
