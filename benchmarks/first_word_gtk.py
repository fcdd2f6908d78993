#!/usr/bin/python3
"""What benchmarks/first_word_floor.cpp does, in GTK 3: a reference figure for
Orca's first word about a screen (benchmarks/first_word.py).

A chain of top-level dialogs, "Reference 1" to "Reference N" (N the first
argument, 10 if none), each of the lesson's size with one line of text
("reference text 3") and a "back" and a "forward" button at the floor's
places; the later ones owned by the first, which stays open underneath; the
first has no "back", the last no "forward". A button hides its own dialog and
shows the next or the one before; Alt+Right and Alt+Left are the buttons'
accelerators, which click them as the key goes down. The buttons take no
focus, as the floor's do.

Each is a window of the dialog kind holding the buttons at fixed places
rather than a Gtk.Dialog, whose own boxes and margins would move them from
where the benchmark clicks; its accessible is a dialog, as a Gtk.Dialog's is.

    /usr/bin/python3 benchmarks/first_word_gtk.py [N]
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("Atk", "1.0")
from gi.repository import Atk, Gdk, Gtk  # noqa: E402

SIZE = (194, 372)
BACK = (24, 280, 57, 41)
FORWARD = (104, 280, 57, 41)
TEXT_AT = (24, 120)


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    dialogs = []
    for i in range(count):
        d = Gtk.Window(title="Reference %d" % (i + 1))
        d.set_type_hint(Gdk.WindowTypeHint.DIALOG)
        d.get_accessible().set_role(Atk.Role.DIALOG)
        d.set_resizable(False)
        d.set_size_request(*SIZE)
        if i:
            d.set_transient_for(dialogs[0])
        else:
            d.connect("delete-event", lambda *_: Gtk.main_quit())
        d.add(Gtk.Fixed())
        text = Gtk.Label(label="reference text %d" % (i + 1))
        d.get_child().put(text, *TEXT_AT)
        d.keys = Gtk.AccelGroup()
        d.add_accel_group(d.keys)
        dialogs.append(d)

    def go(_button, i, to):
        if i:
            dialogs[i].hide()
        dialogs[to].show_all()
        dialogs[to].present()

    def button(i, to, caption, at, key):
        b = Gtk.Button(label=caption)
        b.set_can_focus(False)
        b.set_size_request(at[2], at[3])
        b.connect("clicked", go, i, to)
        b.add_accelerator("clicked", dialogs[i].keys, key, Gdk.ModifierType.MOD1_MASK, 0)
        dialogs[i].get_child().put(b, at[0], at[1])

    for i in range(count):
        if i:
            button(i, i - 1, "back", BACK, Gdk.KEY_Left)
        if i + 1 < count:
            button(i, i + 1, "forward", FORWARD, Gdk.KEY_Right)
    dialogs[0].show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
