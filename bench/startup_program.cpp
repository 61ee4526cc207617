// The program's own start-up, ended at the main window's first paint.
#include "FirstPaint.h"
#include "Frame.h"
#include "Startup.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char** argv) {
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    app.setApplicationName(QStringLiteral("yplconfig"));
    SetUpLook();
    StartProgram();
    FirstPaint paint(Form1);
    const int status = QApplication::exec();
    DestroyForms();
    return status;
}
