#!/usr/bin/python3
"""A speech-dispatcher output module that writes what it is asked to say.

speech-dispatcher starts an output module as a child and talks to it on its
standard input and output, a command a line: INIT, then SPEAK (or CHAR, KEY,
SOUND_ICON) followed by the text and a line holding ".", STOP, SET and AUDIO
followed by name=value lines and ".", LIST VOICES, QUIT. This module speaks
nothing aloud: it appends each utterance to the file named by
$DULBET_SPEECH_LOG, one JSON object a line:

    {"t": 1234.5678, "what": "said", "kind": "text", "text": "Esperanto frame"}

t is the CLOCK_MONOTONIC time (the clock of every process on the machine) at
which speaking began. An utterance takes as long to say as a voice reading
$DULBET_SPEECH_RATE characters a second would take (0 or unset: no time at
all). Its end is written again: {"what": "done"} once it has been said
whole, or {"what": "cut", "spoken": n} with the characters said by then when
speech-dispatcher stopped it first, so that a test hears which words a
learner never heard.
"""

import html
import json
import os
import re
import sys
import threading
import time

LOG = os.environ.get("DULBET_SPEECH_LOG", "/dev/null")
RATE = float(os.environ.get("DULBET_SPEECH_RATE") or 0)
KINDS = {"SPEAK": "text", "CHAR": "char", "KEY": "key", "SOUND_ICON": "sound icon"}
SETTINGS = {"SET": ("", "203 OK SETTINGS RECEIVED"),
            "AUDIO": ("AUDIO ", "203 OK AUDIO INITIALIZED"),
            "LOGLEVEL": ("LOGLEVEL ", "203 OK LOGLEVEL SET")}

_out = threading.Lock()
_logged = threading.Lock()
_log = open(LOG, "a", buffering=1, encoding="utf-8")


def send(*lines):
    with _out:
        sys.stdout.write("".join(line + "\n" for line in lines))
        sys.stdout.flush()


def write(record):
    with _logged:
        _log.write(json.dumps(record, ensure_ascii=False) + "\n")


def plain(data):
    """The words of an utterance: SSML's tags dropped and its entities read."""
    return " ".join(html.unescape(re.sub(r"<[^>]*>", "", data)).split())


class Voice:
    """Says one utterance at a time, in a thread of its own when it takes time."""

    def __init__(self):
        self._lock = threading.Lock()
        self._current = None  # (start, text, stopped event) while one is said

    def say(self, kind, text):
        start = time.monotonic()
        write({"t": start, "what": "said", "kind": kind, "text": text})
        send("701 BEGIN")
        if RATE <= 0:
            write({"t": start, "what": "done", "text": text})
            send("702 END")
            return
        stopped = threading.Event()
        with self._lock:
            self._current = (start, text, stopped)
        threading.Thread(target=self._speak, args=(text, stopped), daemon=True).start()

    def _speak(self, text, stopped):
        if stopped.wait(len(text) / RATE):
            return
        with self._lock:
            if self._current is None or self._current[2] is not stopped:
                return
            self._current = None
        write({"t": time.monotonic(), "what": "done", "text": text})
        send("702 END")

    def stop(self):
        with self._lock:
            current, self._current = self._current, None
        if current is None:
            return
        start, text, stopped = current
        stopped.set()
        spoken = min(len(text), int((time.monotonic() - start) * RATE))
        write({"t": time.monotonic(), "what": "cut", "text": text, "spoken": spoken})
        send("703 STOP")


def body(lines):
    """The lines up to the one holding ".", each without its end and its escaping dot."""
    out = []
    for line in lines:
        line = line.rstrip("\n")
        if line == ".":
            return out
        out.append(line[1:] if line.startswith(".") else line)
    raise EOFError


def main():
    lines = iter(sys.stdin.readline, "")
    if next(lines, "") != "INIT\n":
        return 3
    send("299-dulbet text module", "299 OK LOADED SUCCESSFULLY")
    voice = Voice()
    for line in lines:
        command = line.rstrip("\n")
        if command in KINDS:
            send("202 OK RECEIVING MESSAGE")
            text = plain("\n".join(body(lines)))
            send("200 OK SPEAKING")
            voice.say(KINDS[command], text)
        elif command in SETTINGS:
            prefix, done = SETTINGS[command]
            send("207 OK RECEIVING %sSETTINGS" % prefix)
            body(lines)
            send(done)
        elif command in ("STOP", "PAUSE"):
            voice.stop()
        elif command == "LIST VOICES":
            send("200-text\ten\tnone", "200 OK VOICE LIST SENT")
        elif command.startswith("DEBUG"):
            send("200 OK DEBUGGING " + ("ON" if " ON" in command else "OFF"))
        elif command == "QUIT":
            send("210 OK QUIT")
            return 0
        else:
            send("300 ERR UNKNOWN COMMAND")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (EOFError, BrokenPipeError):
        sys.exit(2)
