// libjpeg keeps every coefficient of the picture while it computes optimal
// Huffman tables: about 70 MiB for 24 megapixels, touched page by page. Backed
// by transparent huge pages it costs a fraction of the page faults, which on
// virtual machines are most of a conversion's time.
#pragma once

// glibc applies huge pages to its large allocations only when its tunable is
// set as the process starts, so a program calls this first thing in main():
// when the system grants huge pages on request only and the tunable is not
// set yet, it starts the program again in place with the tunable set. It
// returns only when no restart was needed or the restart failed.
void restartWithHugePageMalloc(char** argv);
