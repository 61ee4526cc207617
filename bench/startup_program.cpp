// The program's own start-up, ended at the main window's first paint: in the game's folder, or
// from the desktop menu in the home, where the game is looked for first.
#include "FindGame.h"
#include "FirstPaint.h"
#include "Frame.h"
#include "Startup.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char** argv) {
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    app.setApplicationName(QStringLiteral("yplconfig"));
    SetUpProgram();
    GameSearchRun search;
#ifdef YPL_SEARCH_PROGRAM
    search.Command = {YPL_SEARCH_PROGRAM}; // the search's program, as built
#endif
    if (!EnterGameFolder(false, search))
        return 1;
    StartProgram();
    FirstPaint paint(Form1);
    const int status = QApplication::exec();
    DestroyForms();
    return status;
}
