// A settings file marked read-only, as Windows leaves it: the player's own file, whose mark the
// player may take off, and another account's installed under Program Files (made so by
// others_file_test.sh), whose mark only an administrator may take off and whose write Windows
// redirects to no VirtualStore copy. The save leaves either file as it is and makes no copy,
// and the box gives advice the player can follow.
#include "WidgetTest.h"

#include "Messages.h"
#include "SettingFile.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <windows.h>

class ReadOnlyBoxTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { SetUpLook(); }
    void adviceIsOneThePlayerCanFollow_data();
    void adviceIsOneThePlayerCanFollow();
};

namespace {

// The game folder of the case: one of the player's own, made here, or the one the test command
// left under Program Files (x86), whose file is another account's.
QString GameFolder(bool others, const QTemporaryDir& own) {
    if (others)
        return qEnvironmentVariable("YPL_OTHERS_GAME");
    QDir().mkpath(own.filePath(QStringLiteral("rec")));
    QFile file(own.filePath(QStringLiteral("rec/ypl.cfg")));
    file.open(QIODevice::WriteOnly);
    file.write("YPL20XP:Setting\r\n");
    file.close();
    ::SetFileAttributesW(reinterpret_cast<const wchar_t*>(file.fileName().utf16()),
                         FILE_ATTRIBUTE_READONLY);
    return own.path();
}

// Where Windows would keep the game's own copy of the file in that folder.
QString VirtualStoreCopyOf(const QString& folder) {
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    return QDir(local).filePath(QStringLiteral("VirtualStore") + folder.mid(2) +
                                QStringLiteral("/rec/ypl.cfg"));
}

} // namespace

void ReadOnlyBoxTest::adviceIsOneThePlayerCanFollow_data() {
    QTest::addColumn<bool>("others");
    QTest::addColumn<QString>("advice");
    QTest::newRow("the player's own file")
        << false << QStringLiteral("プロパティで「読み取り専用」を外してから");
    QTest::newRow("another account's installed file")
        << true
        << QStringLiteral("管理者にファイルのプロパティで「読み取り専用」を外してもらってから");
}

void ReadOnlyBoxTest::adviceIsOneThePlayerCanFollow() {
    QFETCH(bool, others);
    QFETCH(QString, advice);
    const QTemporaryDir own;
    const QString folder = GameFolder(others, own);
    if (folder.isEmpty())
        QSKIP("no file of another account (the test command makes one)");
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder));
    QFile file(QStringLiteral("rec/ypl.cfg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();

    SettingFile settings;
    QVERIFY(settings.Load(Setting));
    QString told;
    ModalAnswer failure(QStringLiteral("SaveFailure"), [&told](QWidget* box) {
        told = Unbroken(static_cast<QMessageBox*>(box)->text());
        static_cast<QMessageBox*>(box)->accept();
    });
    const bool saved = SaveSettingAsAgreed(settings, nullptr);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    file.close();
    ::SetFileAttributesW(L"rec\\ypl.cfg", FILE_ATTRIBUTE_NORMAL);
    QDir::setCurrent(before);

    QVERIFY(!saved);
    QVERIFY2(told.contains(advice), told.toUtf8().constData());
    QCOMPARE(after, bytes);
    QVERIFY(!QFile::exists(VirtualStoreCopyOf(folder)));
}

QTEST_MAIN(ReadOnlyBoxTest)
#include "read_only_box_test.moc"
