#!/usr/bin/python3
# A window in the top-left corner of the screen (200x100) to drag from, as a
# file manager or a text editor would offer a drag:
#   drag_source.py files PATH...   offers the files as a URI list
#   drag_source.py text TEXT       offers plain text
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

mode, items = sys.argv[1], sys.argv[2:]

window = Gtk.Window(title="drag source")
window.set_default_size(200, 100)
window.move(0, 0)
area = Gtk.EventBox()
area.add(Gtk.Label(label="drag me"))
window.add(area)

area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
if mode == "files":
    area.drag_source_add_uri_targets()
else:
    area.drag_source_add_text_targets()


def give(_widget, _context, data, _info, _time):
    if mode == "files":
        data.set_uris([GLib.filename_to_uri(path, None) for path in items])
    else:
        data.set_text(" ".join(items), -1)


area.connect("drag-data-get", give)
window.connect("destroy", Gtk.main_quit)
window.show_all()
print("source ready", flush=True)
Gtk.main()
