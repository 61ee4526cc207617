#!/usr/bin/python3
"""The program's windows as a screen reader finds them on the accessibility bus (AT-SPI): names
and roles, the covered ranking section never showing nor reached by Tab, the help buttons saying
what they do, and the dangerous window's warning and the change notice readable as they open.
Drives the program with xdotool; run with Debian's python3-pyatspi. Ends the program with OK."""
import subprocess
import sys
import time

import pyatspi

MAIN = "ゆらぽんLu\u3000動作設定ツール"
DANGEROUS = "ゆらぽんLu\u3000動作変更ツール"
WARNING = ("危険な設定なので、まずマニュアルを熟読して概要を理解できた人のみ、自己責任で変更してください。"
           "読んでも意味のわからない人は変更をしないでください。"
           "変更したことによる不具合にはお応えできない場合があります。")
COVERED = {"インターネットランキングに参加(メールアドレス必須)", "登録メールアドレス",
           "登録しなくてもプレイすることは可能です。", "ランキングについての詳細はマニュアルをご覧ください。"}


def fail(message):
    print("FAIL: " + message)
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
    subprocess.run(["xdotool", "windowfocus", "--sync", ids[0]], check=True)


app = wait_for("program on the bus", program)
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
key("Escape")
wait_for("main window again", lambda: not window(app, DANGEROUS) and window(app, MAIN))
give_keyboard("動作設定ツール")

# OK: the notice is a dialog described by its text, which a screen reader reads once as it opens,
# and not as a warning.
key("alt+o")
notice = wait_for("change notice", lambda: window(app, "標準設定"))
texts = [n.name for n in below(notice) if n.getRoleName() == "label" and showing(n)]
if notice.getRoleName() != "dialog" or notice.description != "設定を変更しました。" or \
        texts != ["設定を変更しました。"]:
    fail("the notice is a %s described as \"%s\" holding %s"
         % (notice.getRoleName(), notice.description, texts))
key("Return")
print("PASS: accessibility")
