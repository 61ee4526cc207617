// The folder chooser leaves Qt's own settings in the registry as it found them: Qt's dialog
// writes its history and state there when it closes, and the program remembers no folder on
// Windows. Qt's key, where there was none, goes again; where another Qt program keeps its
// dialog's state there, that state is as it was.
#include "WidgetTest.h"

#include "FindGame.h"

#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <windows.h>

class ChooserHistoryTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { SetUpProgram(); }
    void theRegistryIsAsItWas_data();
    void theRegistryIsAsItWas();
};

namespace {

const QString QtOrganization = QStringLiteral("QtProject");

bool QtKeyIsThere() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\QtProject", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

// The chooser opened where no game is found, a folder chosen in it, and then cancelled.
void ChooseAndCancel(const QString& folder) {
    ModalAnswer chooser(IsChooser, [&](QWidget* modal) {
        auto* dialog = static_cast<QFileDialog*>(modal);
        dialog->setDirectory(folder);
        QTest::qWait(100);
        dialog->reject();
    });
    GameSearchRun nothingFound;
    nothingFound.Command = {"/bin/true"}; // where a search runs (not on Windows), it finds none
    QVERIFY(!EnterGameFolder(true, nothingFound));
    QVERIFY(chooser.answered());
}

} // namespace

void ChooserHistoryTest::theRegistryIsAsItWas_data() {
    QTest::addColumn<bool>("anotherProgramsState");
    QTest::newRow("NoQtKeyBefore") << false;
    QTest::newRow("AnotherProgramsDialogState") << true;
}

void ChooserHistoryTest::theRegistryIsAsItWas() {
    QFETCH(bool, anotherProgramsState);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QtProject");
    if (anotherProgramsState) {
        QSettings qt(QSettings::UserScope, QtOrganization);
        qt.setValue(QStringLiteral("FileDialog/history"),
                    QStringList{QStringLiteral("C:/elsewhere")});
        qt.setValue(QStringLiteral("Other/kept"), 7);
    }
    const QTemporaryDir scratch; // no game here, nor beside the program
    QVERIFY(QDir(scratch.path()).mkpath(QStringLiteral("somewhere")));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(scratch.path()));
    ChooseAndCancel(scratch.path() + QStringLiteral("/somewhere"));
    QDir::setCurrent(before);

    QCOMPARE(QtKeyIsThere(), anotherProgramsState);
    if (anotherProgramsState) {
        QSettings qt(QSettings::UserScope, QtOrganization);
        QCOMPARE(qt.value(QStringLiteral("FileDialog/history")).toStringList(),
                 QStringList{QStringLiteral("C:/elsewhere")});
        QCOMPARE(qt.value(QStringLiteral("Other/kept")).toInt(), 7);
        qt.beginGroup(QStringLiteral("FileDialog"));
        QCOMPARE(qt.allKeys(), QStringList{QStringLiteral("history")});
    }
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QtProject");
}

QTEST_MAIN(ChooserHistoryTest)
#include "chooser_history_test.moc"
