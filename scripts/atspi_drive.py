#!/usr/bin/python3
"""Drives a running Qt program through its accessibility interface (AT-SPI), as a screen reader
or a user with the keyboard would: windows by their titles, widgets by their accessible names,
buttons pressed by their own action, texts read from the labels. Keys go to the focused X
window through xdotool.

Needs the session bus with the accessibility bus on it (DBUS_SESSION_BUS_ADDRESS) and the
program started with its accessibility on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1).

WINDOW is a regular expression for a window's title, NAME a widget's or an entry's accessible
name as it stands (a button's or a menu entry's text, a field's name). Every command waits up
to --timeout seconds for what it looks for. Exit codes: 0 done, 1 not found or not done in time
(the reason on standard error), 2 wrong use.
"""

import argparse
import re
import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# libatspi marks a few of the calls used here as deprecated in favour of others that the
# installed version lacks.
warnings.filterwarnings("ignore", category=DeprecationWarning)

R = Atspi.Role
WINDOW_ROLES = {R.FRAME, R.DIALOG, R.ALERT, R.WINDOW, R.FILLER}
ITEM_ROLES = {R.TABLE_CELL, R.TREE_ITEM, R.LIST_ITEM}
MENU_ITEM_ROLES = {R.MENU_ITEM, R.CHECK_MENU_ITEM, R.RADIO_MENU_ITEM}
POLL_SECONDS = 0.1
MAX_KEY_PRESSES = 200


class Failure(Exception):
    pass


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "40", *names], check=True)


def has_state(accessible, state):
    try:
        return accessible.get_state_set().contains(state)
    except GLib.Error:
        return False


def children(accessible):
    try:
        count = accessible.get_child_count()
    except GLib.Error:
        return []
    found = []
    for index in range(count):
        try:
            child = accessible.get_child_at_index(index)
        except GLib.Error:
            continue
        if child is not None:
            found.append(child)
    return found


def descendants(accessible):
    for child in children(accessible):
        yield child
        yield from descendants(child)


def name_of(accessible):
    try:
        return accessible.get_name() or ""
    except GLib.Error:
        return ""


def role_of(accessible):
    try:
        return accessible.get_role()
    except GLib.Error:
        return R.INVALID


def applications(app_name):
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if name_of(app) == app_name:
            # Every look is a fresh one: the program changes while the script waits.
            app.set_cache_mask(Atspi.Cache.NONE)
            yield app


def shown_windows(app_name, title):
    """The program's top-level windows on the screen whose titles match the expression."""
    pattern = re.compile(title)
    for app in applications(app_name):
        for window in children(app):
            if (role_of(window) in WINDOW_ROLES and has_state(window, Atspi.StateType.SHOWING)
                    and pattern.search(name_of(window))):
                yield window


def wait_for(what, find, timeout):
    deadline = time.monotonic() + timeout
    while True:
        found = find()
        if found is not None:
            return found
        if time.monotonic() >= deadline:
            raise Failure(f"{what}: not found within {timeout:g} s")
        time.sleep(POLL_SECONDS)


def first(iterable):
    return next(iter(iterable), None)


def widget(args, name, fits):
    """The widget of the window with that accessible name that fits (a label and the field it
    names share the name)."""

    def find():
        for win in shown_windows(args.app, args.window):
            for candidate in descendants(win):
                if name_of(candidate) == name and fits(candidate):
                    return candidate
        return None

    return wait_for(f'no "{name}" in the window "{args.window}"', find, args.timeout)


def action_names(accessible):
    try:
        return [accessible.get_action_name(index) for index in range(accessible.get_n_actions())]
    except GLib.Error:
        return []


def has_role(*roles):
    return lambda accessible: role_of(accessible) in roles


def has_state_focusable(accessible):
    return has_state(accessible, Atspi.StateType.FOCUSABLE)


def do_action(accessible, wanted, what):
    names = action_names(accessible)
    if wanted not in names:
        raise Failure(f"{what} cannot {wanted}: its actions are {names}")
    accessible.do_action(names.index(wanted))


def texts(win):
    return [name_of(label) for label in descendants(win)
            if role_of(label) == R.LABEL and name_of(label)]


def focused_item(view):
    return first(item for item in children(view)
                 if role_of(item) in ITEM_ROLES and has_state(item, Atspi.StateType.FOCUSED))


# ---- commands ----------------------------------------------------------------------------

def command_text(args):
    """Prints the texts of the window's labels, one a line, once it has any."""
    found = wait_for(f'no text in the window "{args.window}"',
                     lambda: first(filter(None, (texts(win) for win in
                                                 shown_windows(args.app, args.window)))),
                     args.timeout)
    print("\n".join(found))


def command_press(args):
    button = widget(args, args.name, has_role(R.PUSH_BUTTON, R.TOGGLE_BUTTON))
    do_action(button, "Press", f'the button "{args.name}"')


def give_focus(target, what, timeout):
    """Gives the widget the keyboard focus: by its own action where it has one, else with Tab
    from widget to widget, as a user reaches it."""
    if "SetFocus" in action_names(target):
        target.do_action(action_names(target).index("SetFocus"))
    else:
        for _ in range(MAX_KEY_PRESSES):
            if has_state(target, Atspi.StateType.FOCUSED):
                return
            keys("Tab")
            time.sleep(POLL_SECONDS)
    wait_for(f"{what} did not take the focus",
             lambda: target if has_state(target, Atspi.StateType.FOCUSED) else None, timeout)


def command_focus(args):
    give_focus(widget(args, args.name, has_state_focusable), f'"{args.name}"', args.timeout)


def command_select(args):
    """Makes the item the current one of the view holding it: focuses the view and moves
    through it with the arrow keys, as a user would, until the item is the current one."""
    view = widget(args, args.name, has_role(*ITEM_ROLES)).get_parent()
    give_focus(view, f'the view of "{args.name}"', args.timeout)
    for _ in range(MAX_KEY_PRESSES):
        rows = [name_of(row) for row in children(view) if role_of(row) in ITEM_ROLES]
        if args.name not in rows:
            raise Failure(f'the view no longer shows "{args.name}"')
        item = focused_item(view)
        current = name_of(item) if item is not None else None
        if current == args.name:
            return
        here = rows.index(current) if current in rows else -1
        keys("Down" if here < rows.index(args.name) else "Up")
        wait_for("the current item did not move", lambda: focused_item_other_than(view, current),
                 args.timeout)
    raise Failure(f'"{args.name}" did not become the current item')


def focused_item_other_than(view, name):
    item = focused_item(view)
    return item if item is not None and name_of(item) != name else None


class FocusWatch:
    """The menu items that take the focus, as the program announces them."""

    def __init__(self):
        self.items = []
        self.listener = Atspi.EventListener.new(self.on_event)
        self.listener.register("object:state-changed:focused")

    def on_event(self, event):
        if event.detail1 == 1 and role_of(event.source) in MENU_ITEM_ROLES:
            self.items.append(event.source)

    def pump(self, seconds):
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while context.pending():
                context.iteration(False)
            time.sleep(0.02)

    def next_item(self, timeout):
        deadline = time.monotonic() + timeout
        while not self.items and time.monotonic() < deadline:
            self.pump(POLL_SECONDS)
        return self.items.pop(0) if self.items else None

    def close(self):
        self.listener.deregister("object:state-changed:focused")


def command_menu(args):
    """Opens a menu with a key (the focused widget's context menu with Menu) and walks it with
    Down until the entry is highlighted, then chooses it with Return."""
    watch = FocusWatch()
    try:
        watch.pump(0.5)  # the program learns of the listener before the menu opens
        keys(args.open_key)
        watch.pump(0.5)
        seen = []
        while True:
            keys("Down")
            item = watch.next_item(args.timeout)
            if item is None:
                raise Failure("no menu entry took the focus after Down")
            name = name_of(item)
            if name == args.name:
                keys("Return")
                return
            if name in seen:
                keys("Escape")
                raise Failure(f'the menu has no entry "{args.name}"; it has {seen}')
            seen.append(name)
    finally:
        watch.close()


def dump(accessible, depth, out):
    try:
        states = [state.value_nick for state in accessible.get_state_set().get_states()
                  if state in (Atspi.StateType.FOCUSED, Atspi.StateType.SHOWING)]
    except GLib.Error:
        states = []
    out.write(f'{"  " * depth}{accessible.get_role_name()} "{name_of(accessible)}" '
              f'{" ".join(states)}\n')
    for child in children(accessible):
        dump(child, depth + 1, out)


def command_dump(args):
    for app in applications(args.app):
        dump(app, 0, sys.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", default="Zarvo", help="the program's name (default Zarvo)")
    parser.add_argument("--timeout", type=float, default=10, help="seconds to wait (default 10)")
    commands = parser.add_subparsers(dest="command", required=True)

    def add(name, function, help_text, *arguments):
        sub = commands.add_parser(name, help=help_text)
        for argument in arguments:
            sub.add_argument(argument)
        sub.set_defaults(function=function)
        return sub

    add("text", command_text, "print the texts of the window's labels, one a line", "window")
    add("press", command_press, "press the button with that name", "window", "name")
    add("focus", command_focus, "give the named widget the keyboard focus", "window", "name")
    add("select", command_select, "make the named item the current one of its view",
        "window", "name")
    menu = add("menu", command_menu,
               "open a menu with a key and choose the named entry with the keyboard", "name")
    menu.add_argument("--open-key", default="Menu", help="the key that opens the menu")
    add("dump", command_dump, "print the program's accessible objects")

    args = parser.parse_args()
    try:
        args.function(args)
    except Failure as failure:
        print(f"atspi_drive {args.command}: {failure}", file=sys.stderr)
        return 1
    except (subprocess.CalledProcessError, GLib.Error) as error:
        print(f"atspi_drive {args.command}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
