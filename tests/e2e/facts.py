"""What several tests, the package check and the benchmarks know about the lesson,
written down once: the words come from the list the build itself reads.

Standard library only, so that any Python can import it.
"""

import os

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def _listed(path):
    """The lines of a list file that are neither empty nor comments (as the build reads it)."""
    with open(path, encoding="utf-8") as f:
        return [line for line in f.read().splitlines() if line and not line.startswith("#")]


# The words the vocabulary screens 03 to 11 say, in order; each is recorded in <word>.wma.
WORDS = _listed(os.path.join(SOURCE, "media", "vezir", "words.txt"))
RECORDINGS = [w + ".wma" for w in WORDS]

# The lesson's background colour, which every screen shows where no element is.
BACKGROUND = (192, 220, 192)

# Where an installation (and the build tree, which is laid out as one) keeps its parts,
# relative to its prefix.
PROGRAM = os.path.join("bin", "dulbet")
DECODER = os.path.join("libexec", "dulbet", "dulbet-decode")
VEZIR = os.path.join("share", "dulbet", "vezir")


def prefix_of(program):
    """The installation prefix of a program at <prefix>/bin/dulbet."""
    return os.path.dirname(os.path.dirname(os.path.abspath(program)))
