#pragma once
// Confines the decoder helper once its files are open: from then on it can
// read and seek what it already has open, write to its output, use memory and
// exit. It cannot open, create or change a file, start a program, signal
// another process or reach the network.
#include <cstdio>
#include <string>

namespace dulbet {

struct Confinement {
    bool syscallFilter = false; // seccomp: every system call outside a short list fails
    bool landlock = false;      // Landlock: no file access, no TCP, no signals outside
};

// Applies both layers that the kernel offers. `outputFd` is the one file
// descriptor that may still be written. A layer the kernel lacks is said
// once on `notes` (if given), while that can still be written.
Confinement lockDown(int outputFd, std::FILE *notes);

} // namespace dulbet
