"""A screen reader's view of the editor, over AT-SPI, for the end-to-end tests.

Run with the system's python3 (python3-pyatspi) and DBUS_SESSION_BUS_ADDRESS naming the
session bus the editor runs on. Texts are written as hex of their UTF-8 bytes ("-" when
empty), so that every answer is one line of words.

  describe             the focused object of the editor: lines "role", "name", "states",
                       "interfaces", "window" (the title of its frame), "text", "caret",
                       "selection START END" (one per selection)
  listen               from "ready" on, one line per event of the editor's objects:
                       "event TYPE DETAIL1 DETAIL2 TEXT"
  insert OFFSET HEX    EditableText.InsertText of the text HEX encodes on the focused object;
                       "ok" or "failed"
  delete START END     EditableText.DeleteText likewise
  objects              every object of the editor's windows, depth first: lines
                       "object ROLE NAME"
"""

import sys
import time

import pyatspi

APP = "org.penlark.Penlark"


def hexed(text):
    return text.encode("utf-8").hex() if text else "-"


def application():
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == APP:
                return app
        time.sleep(0.1)
    sys.exit("no application " + APP + " on the accessibility bus")


def focused():
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        found = pyatspi.findDescendant(application(), lambda a: a.getState().contains(pyatspi.STATE_FOCUSED))
        if found is not None:
            return found
        time.sleep(0.1)
    sys.exit("nothing is focused")


def describe():
    obj = focused()
    print("role", obj.getRoleName().replace(" ", "-"))
    print("name", hexed(obj.name))
    print("states", " ".join(pyatspi.stateToString(s).replace(" ", "-") for s in obj.getState().getStates()))
    print("interfaces", " ".join(pyatspi.listInterfaces(obj)))
    frame = obj
    while frame is not None and frame.getRole() != pyatspi.ROLE_FRAME:
        frame = frame.parent
    print("window", hexed(frame.name if frame is not None else ""))
    if "Text" in pyatspi.listInterfaces(obj):
        text = obj.queryText()
        print("text", hexed(text.getText(0, -1)))
        print("caret", text.caretOffset)
        for i in range(text.getNSelections()):
            start, end = text.getSelection(i)
            print("selection", start, end)


def objects():
    def walk(obj):
        print("object", obj.getRoleName().replace(" ", "-"), hexed(obj.name))
        for i in range(obj.childCount):
            child = obj.getChildAtIndex(i)
            if child is not None:
                walk(child)

    app = application()
    for i in range(app.childCount):
        walk(app.getChildAtIndex(i))


def listen():
    def on_event(event):
        try:
            if event.source is None or event.source.getApplication().name != APP:
                return
        except Exception:
            return
        data = event.any_data if isinstance(event.any_data, str) else ""
        print("event", event.type, event.detail1, event.detail2, hexed(data), flush=True)

    pyatspi.Registry.registerEventListener(
        on_event, "object:text-changed", "object:text-caret-moved", "object:state-changed:focused")
    print("ready", flush=True)
    pyatspi.Registry.start()


def edit(args):
    editable = focused().queryEditableText()
    if args[0] == "insert":
        text = bytes.fromhex(args[2]).decode("utf-8")
        done = editable.insertText(int(args[1]), text, len(text))
    else:
        done = editable.deleteText(int(args[1]), int(args[2]))
    print("ok" if done else "failed")


def main():
    command = sys.argv[1]
    if command == "describe":
        describe()
    elif command == "listen":
        listen()
    elif command == "objects":
        objects()
    elif command in ("insert", "delete"):
        edit(sys.argv[1:])
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
