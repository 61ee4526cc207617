// Captions drawn in the substitute font, which is wider than the one the layouts were drawn for.
#pragma once

class QWidget;

// Narrows the characters of any caption in the window that would not fit its control, once,
// just before the window is first shown.
void FitCaptionsWhenShown(QWidget* window);
