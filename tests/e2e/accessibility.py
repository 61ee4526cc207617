#!/usr/bin/python3
"""The program's windows as a screen reader finds them on the accessibility bus (AT-SPI): names
and roles, the covered ranking section never showing nor reached by Tab, the help buttons saying
what they do, the dangerous window's warning and the change notice readable as they open, boxes
spoken as what they are, each window's text said once, and the list of games telling its selected
row. Starts the program and drives it with xdotool; run with Debian's python3-pyatspi.
Usage: accessibility.py main PROGRAM GAME_FOLDER   (in the game's folder; ends it with OK)
       accessibility.py list PROGRAM HOME          (from the menu, two games; ends it with Esc)"""
import fcntl
import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

MAIN = "ゆらぽんLu\u3000動作設定ツール"
DANGEROUS = "ゆらぽんLu\u3000動作変更ツール"
WARNING = ("危険な設定なので、まずマニュアルを熟読して概要を理解できた人のみ、自己責任で変更してください。"
           "読んでも意味のわからない人は変更をしないでください。"
           "変更したことによる不具合にはお応えできない場合があります。")
COVERED = {"インターネットランキングに参加(メールアドレス必須)", "登録メールアドレス",
           "登録しなくてもプレイすることは可能です。", "ランキングについての詳細はマニュアルをご覧ください。"}


PROGRAM = None  # the program under test, ended when a check fails


def fail(message):
    print("FAIL: " + message)
    if PROGRAM is not None and PROGRAM.poll() is None:
        PROGRAM.kill()
    sys.exit(1)


def wait_for(what, probe, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.1)
    fail("no " + what)


def program():
    return next((app for app in pyatspi.Registry.getDesktop(0)
                 if app is not None and app.name == "yplconfig"), None)


def below(node):
    for child in node:
        if child is not None:
            yield child
            yield from below(child)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def window(app, name):
    return next((w for w in app if w is not None and w.name == name and showing(w)), None)


def focused(app):
    for w in app:
        for node in below(w):
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                return node.name
    return None


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)


def give_keyboard(title):
    """There is no window manager here: the test gives the window the keyboard, as a click would."""
    ids = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", title],
                         check=True, capture_output=True, text=True, timeout=20).stdout.split()
    subprocess.run(["xdotool", "windowfocus", "--sync", ids[-1]], check=True)


def window_named(app, start):
    return next((w for w in app if w is not None and w.name.startswith(start) and showing(w)), None)


def spoken_as_it_opens(window):
    """What Orca says of a window as it opens: its name, its role for an alert, the labels shown
    in it that label nothing (in a dialog only those of three words or more), its description."""
    said = [window.name]
    role = window.getRoleName()
    if role == "alert":
        said.append("(alert)")
    fewest = 3 if role in ("dialog", "panel") else 1
    for node in below(window):
        if node.getRoleName() == "label" and showing(node) and node.name and \
                node.name != window.name and not node.getRelationSet() and \
                len(node.name.split()) >= fewest:
            said.append(node.name)
    if window.description:
        said.append(window.description)
    return "\n".join(said)


def said_once(window, text):
    times = spoken_as_it_opens(window).count(text)
    if times != 1:
        fail("\"%s\" is said %d times as the window \"%s\" opens: %s"
             % (text, times, window.name, spoken_as_it_opens(window)))


def check_box(app, start, role, text):
    """A box, shown: named for its kind, with the role given, its text said once."""
    box = wait_for("box \"%s\"" % start, lambda: window_named(app, start))
    if box.getRoleName() != role:
        fail("the box \"%s\" is a %s, not a %s" % (box.name, box.getRoleName(), role))
    labels = [n.name for n in below(box) if n.getRoleName() == "label" and text in (n.name or "")]
    if not labels:
        fail("the box \"%s\" does not say \"%s\"" % (box.name, text))
    said_once(box, labels[0])
    return box


def main_mode(program_path, game):
    global PROGRAM
    PROGRAM = subprocess.Popen([program_path], cwd=game)
    app = wait_for("program on the bus", program)
    check_main_window(app)
    check_boxes_and_notices(app, game)
    status = PROGRAM.wait(timeout=20)
    if status != 0:
        fail("exit status %d after OK" % status)


def check_main_window(app):
    main = wait_for("main window", lambda: window(app, MAIN))
    give_keyboard("動作設定ツール")
    if main.getRoleName() != "dialog":
        fail("the main window is a " + main.getRoleName())

    # Every visible control by its role and name; the covered section is there but never showing.
    wanted = {("check box", "USキーボード"), ("check box", "カナ入力モード"),
              ("check box", "ウィンドウ画面で動作"), ("check box", "オートセーブ"),
              ("radio button", "最小限"), ("radio button", "標準"), ("radio button", "最大限"),
              ("radio button", "11,025Hz"), ("radio button", "22,050Hz"), ("radio button", "44,100Hz"),
              ("push button", "危険な設定(D)"), ("push button", "ヘルプ(H)"), ("push button", "OK(O)"),
              ("push button", "キャンセル(C)")}
    shown = {(n.getRoleName(), n.name) for n in below(main) if showing(n)}
    if not wanted <= shown:
        fail("missing from the main window: %s" % sorted(wanted - shown))
    for node in below(main):
        if node.name in COVERED and showing(node):
            fail("the covered %s \"%s\" is showing" % (node.getRoleName(), node.name))

    help_button = next(n for n in below(main) if n.name == "ヘルプ(H)")
    if "manual/config1.html" not in help_button.description or "開きます" not in help_button.description:
        fail("the help button says: " + help_button.description)

    # Tab goes round the window and never into the covered section.
    reached = set()
    for _ in range(14):
        key("Tab")
        time.sleep(0.05)
        reached.add(wait_for("focus", lambda: focused(app)))
    if reached & COVERED:
        fail("Tab reached %s" % (reached & COVERED))
    if not {"カナ入力モード", "最大限", "OK(O)", "キャンセル(C)"} <= reached:
        fail("Tab reached only %s" % sorted(reached))

    # The dangerous settings window: its warning is read as it opens.
    key("alt+d")
    dangerous = wait_for("dangerous settings window", lambda: window(app, DANGEROUS))
    if dangerous.description != WARNING:
        fail("the dangerous window is described as: " + dangerous.description)
    said_once(dangerous, WARNING)
    key("Escape")
    wait_for("main window again", lambda: not window(app, DANGEROUS) and window(app, MAIN))
    give_keyboard("動作設定ツール")


def check_boxes_and_notices(app, game):
    # Help with no program for the page: information, over the main window, its text said once.
    key("alt+h")
    check_box(app, "情報: " + MAIN, "dialog", "開けませんでした")
    key("Return")
    wait_for("main window again", lambda: not window_named(app, "情報") and window(app, MAIN))
    give_keyboard("動作設定ツール")

    # Another program holds the save's lock: the notice that OK waits says so once; Esc stops it.
    with open(os.path.join(game, "rec", ".ypl.cfg.yplconfig-lock"), "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        key("alt+o")
        waiting = wait_for("notice of the wait", lambda: next(
            (w for w in app if w is not None and showing(w) and "待っています" in w.description),
            None))
        if waiting.getRoleName() != "dialog":
            fail("the notice of the wait is a " + waiting.getRoleName())
        said_once(waiting, waiting.description)
        give_keyboard(MAIN)  # the notice has the main window's caption; the last one found
        key("Escape")
        wait_for("main window again", lambda: not any(
            w is not None and showing(w) and "待っています" in w.description for w in app))
    give_keyboard("動作設定ツール")

    # The game wrote the file meanwhile: a question, its text said once; replacing saves.
    with open(os.path.join(game, "rec", "ypl.cfg"), "ab") as settings:
        settings.write(b"WINDOW:Disable\r\n")
    key("alt+o")
    check_box(app, "質問: " + MAIN, "dialog", "置き換えますか")
    key("alt+r")

    # The notice is a dialog described by its text, which a screen reader reads once as it opens,
    # and not as a warning.
    notice = wait_for("change notice", lambda: window(app, "標準設定"))
    texts = [n.name for n in below(notice) if n.getRoleName() == "label" and showing(n)]
    if notice.getRoleName() != "dialog" or notice.description != "設定を変更しました。" or \
            texts != ["設定を変更しました。"]:
        fail("the notice is a %s described as \"%s\" holding %s"
             % (notice.getRoleName(), notice.description, texts))
    said_once(notice, "設定を変更しました。")
    key("Return")


TOLD = []  # the list items a screen reader was told took the focus, as the events came


def on_focus(event):
    if event.detail1 == 1 and event.source is not None and \
            event.source.getRoleName() in ("list item", "table cell"):
        TOLD.append(event.source.name)


def run_events_until(check, seconds=15):
    """Takes the bus's events until the check holds (and a moment longer), or the time is up."""
    deadline = time.time() + seconds

    def tick():
        if time.time() > deadline or check():
            GLib.timeout_add(500, lambda: pyatspi.Registry.stop() or False)
            return False
        return True

    GLib.timeout_add(50, tick)
    pyatspi.Registry.start()


def list_mode(program_path, home):
    """From the menu with two games: the list's instruction is what a screen reader reads first as
    the window opens, after its name; it tells its selected row (the launcher, then the folder) as
    it opens and as it comes back from the chooser, the selection kept; Esc ends the program with
    255."""
    global PROGRAM
    games = sorted("Wine: " + os.path.join(home, ".wine", "drive_c", name) for name in ("One", "Two"))
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    os.environ["HOME"] = home
    PROGRAM = subprocess.Popen([program_path], cwd=home)
    run_events_until(lambda: TOLD)
    if not TOLD or TOLD[-1] != games[0]:
        fail("as the list opens, a screen reader is told of %s, not of %s" % (TOLD, games[0]))
    app = wait_for("program on the bus", program)
    listed = wait_for("list of games", lambda: window(app, MAIN))
    spoken = spoken_as_it_opens(listed).split("\n")
    if len(spoken) < 2 or not spoken[1].startswith("ゲームが2か所に見つかりました。"):
        fail("as the list opens, a screen reader reads: %s" % spoken)
    said_once(listed, spoken[1])
    give_keyboard("動作設定ツール")
    key("Down")
    key("alt+f")
    wait_for("chooser", lambda: window_named(app, "ゲームのフォルダーを選んでください"))
    give_keyboard("ゲームのフォルダーを選んでください")
    TOLD.clear()
    key("Escape")
    run_events_until(lambda: TOLD)
    if not TOLD or TOLD[-1] != games[1]:
        fail("as the list comes back, a screen reader is told of %s, not of %s" % (TOLD, games[1]))
    give_keyboard("動作設定ツール")
    key("Escape")
    status = PROGRAM.wait(timeout=20)
    if status != 255:
        fail("exit status %d after Esc in the list" % status)


if sys.argv[1] == "main":
    main_mode(sys.argv[2], sys.argv[3])
else:
    list_mode(sys.argv[2], sys.argv[3])
print("PASS: accessibility " + sys.argv[1])
