// Whole-file reads, writes and copies through open descriptors, and the
// unnamed working files that standard input and output pass through.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A name of the file behind `descriptor`, even one that has no name of its
// own, for calls that take a path.
std::string descriptorPath(int descriptor);

// A new, empty file without a name in the temporary folder, open for reading
// and writing; -1 with `error` set when none can be made.
int unnamedWorkFile(std::string& error);

// Every byte of the file behind `descriptor`, from its start.
bool readWholeFile(int descriptor, std::vector<uint8_t>& bytes, std::string& error);

// Makes the file behind `descriptor` hold exactly `bytes`.
bool replaceWholeFile(int descriptor, std::span<const uint8_t> bytes, std::string& error);

// Appends everything `from` yields until its end (a pipe, a terminal or a
// file from its current offset) to `to`, which may be a pipe; fails with
// `error` empty once more than `most` bytes have come.
bool copyStream(int from, int to, std::string& error, uintmax_t most = UINTMAX_MAX);
