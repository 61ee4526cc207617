// What a screen reader is told beyond the controls' own texts: what a help control does, and
// windows that are read out whole as they open.
#pragma once

class QString;
class QWidget;

// A control that opens a manual page: help cursor, the page as its tooltip, and a description of
// what it does for a screen reader.
void MarkAsHelp(QWidget* control, const QString& page);

// A window that a screen reader reads out whole as it opens, its texts and description: it takes
// the role of an alert, as a message box has. Call it first in the window's constructor, as a
// screen reader's view of a window is made only once.
void ReadOutWhenShown(QWidget* window);
