// What a screen reader is told beyond the controls' own texts: what a help control does.
#pragma once

class QString;
class QWidget;

// A control that opens a manual page: help cursor, the page as its tooltip, and a description of
// what it does for a screen reader.
void MarkAsHelp(QWidget* control, const QString& page);
