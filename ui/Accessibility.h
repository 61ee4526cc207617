// What a screen reader is told beyond the controls' own texts: what a help control does, the
// text a window is read out with as it opens, once, and what kind of box the program's message
// boxes are.
#pragma once

#include <initializer_list>

class QLabel;
class QString;
class QWidget;

// A control that opens a manual page: help cursor, the page as its tooltip, and a description of
// what it does for a screen reader.
void MarkAsHelp(QWidget* control, const QString& page);

// The window's text, read out as the window opens: the window is described by it, and the label
// is tied to the window, so that a screen reader does not read it a second time among the
// window's loose labels (as Orca does with any of three words or more). The label's text must
// hold no "&", which would then mark a shortcut.
// With several labels (a missing one left out), their texts one line each.
void DescribeWindowBy(QWidget* window, QLabel* text);
void DescribeWindowBy(QWidget* window, std::initializer_list<QLabel*> texts);

// From now on the program's message boxes (TPlayerBox) are heard as what they are: a warning or
// an error as an alert, as Qt has every message box, and information or a question as a
// dialog. Installed once, at start-up, before any box can open.
void SpeakBoxesAsWhatTheyAre();
