#pragma once
// Confines the decoder helper once its files are open: from then on it can
// read and seek the recordings it already has open, write to its output, use
// memory that is never executable, and exit. It cannot look up a path, open,
// create or change a file, read its other descriptors, start a program,
// signal another process or reach the network.
#include <cstddef>
#include <string>
#include <vector>

namespace dulbet {

struct Confinement {
    bool syscallFilter = false; // seccomp: every system call outside a short list fails
    int landlockAbi = 0;        // Landlock's version in force (no files, no TCP, no signals out); 0: none
    std::string why;            // what could not be had, in a few plain words; empty when all is in force
};

// Adds `note` (when there is one) to `notes` on what could not be had, "; " between.
void addNote(std::string &notes, const std::string &note);

// Keeps a helper gone wrong from taking the machine's memory: its address
// space may grow by `growth` bytes beyond what it holds now, it is the first
// process the kernel ends when memory runs out, and it leaves no core file.
// Must run before lockDown(), which takes away /proc. Returns what could not
// be set ("" when all was).
std::string limitMemory(std::size_t growth);

// Applies both layers. `readable` are the only descriptors that may still be
// read or seeked (the recordings); `outputFd` is the only one that may be
// written. The system call filter needs no_new_privs, so it is in force only
// where that is; without it the caller must not go on to read untrusted input. Landlock is taken where the
// kernel has it.
Confinement lockDown(const std::vector<int> &readable, int outputFd);

} // namespace dulbet
