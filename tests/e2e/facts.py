"""What several tests, the package check and the benchmarks know about the lesson,
written down once: the words come from the list the build itself reads.

Standard library only, so that any Python can import it.
"""

import os
import signal
import struct
import subprocess
import sys
import tempfile

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def _listed(path):
    """The lines of a list file that are neither empty nor comments (as the build reads it)."""
    with open(path, encoding="utf-8") as f:
        return [line for line in f.read().splitlines() if line and not line.startswith("#")]


# The words the vocabulary screens 03 to 11 say, in order; each is recorded in <word>.wma.
WORDS = _listed(os.path.join(SOURCE, "media", "vezir", "words.txt"))
RECORDINGS = [w + ".wma" for w in WORDS]

# The languages the program speaks besides English, as the build reads them.
LANGUAGES = _listed(os.path.join(SOURCE, "packaging", "po", "LINGUAS"))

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


# How many bytes the lesson lets its decoding helper answer with, all clips together.
ANSWER_BUDGET = 256 << 20


def decoded(decoder, recording, timeout=60.0):
    """The samples the lesson plays for a recording, as its decoding helper gives them:
    (rate, channels, signed 16-bit samples in the machine's byte order, as bytes)."""
    out = subprocess.run([decoder, "--budget=%d" % ANSWER_BUDGET, recording], env={}, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout, check=True).stdout
    # The opening: magic, filter u8, Landlock u8, a note (u32 length); then one record.
    at = 8 + 2
    at += 4 + int.from_bytes(out[at:at + 4], sys.byteorder)
    if out[at:at + 1] != b"C":
        raise RuntimeError("%s: the helper refused it: %r" % (recording, out[at + 5:]))
    rate, channels, frames = struct.unpack("=IIQ", out[at + 1:at + 17])
    return rate, channels, out[at + 17:at + 17 + frames * channels * 2]


def run_decoder(decoder, recordings, timeout=60.0):
    """Runs the decoding helper on the recordings as the lesson starts it (its
    budget, an empty environment, the answer going nowhere); returns its exit
    status and its peak resident size in KiB. Kills it and raises TimeoutError
    when it outlasts `timeout` seconds.

    GNU time starts it and reads its peak: a process forked from this Python
    would carry Python's own resident size into the peak the kernel reports."""
    with tempfile.NamedTemporaryFile("r", prefix="dulbet-decoder-peak-") as out:
        proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", out.name, decoder,
                                 "--budget=%d" % ANSWER_BUDGET] + list(recordings), env={},
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            status = proc.wait(timeout)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            raise TimeoutError("%s did not end within %.0f s" % (decoder, timeout)) from None
        # A helper killed by a signal: time says so on a first line of its own.
        return status, int(out.read().split()[-1])
