// The folder chooser's list (Qt's own file dialog, in its detailed view): the columns beside the
// names, size, type and date, as wide as their entries and headings in the program's Japanese
// at any scale, not the widths Qt gives them for English at 96 dpi ("mp3Folder"), and the names
// in the width that is left, so that every column shows without scrolling.
#pragma once

class QFileDialog;

// Before the chooser is shown; the columns follow what each folder shown holds.
void FitColumnsToContents(QFileDialog& chooser);
