// Who the program is on the desktop: its icon on every window and in the task list, and the
// language of Qt's own dialogs and buttons (Japanese, as the program's windows).
#pragma once

// Call once the application object exists, before any window is made.
void SetUpIdentity();
