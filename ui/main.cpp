#include "Frame.h"

#include <QApplication>

int main(int argc, char** argv) {
    // The settings file is the program's only input: Qt gets no options from the command line.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    app.setApplicationName(QStringLiteral("yplconfig"));
    return RunProgram();
}
