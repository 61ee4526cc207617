// A message's lines break between its phrases, never inside a word, at any width: whole phrases
// fill each line; a phrase wider than a line (a long path) breaks after its separators; a mark
// that closes never begins a line; paragraphs stay. Widths are measured in the text's own font,
// so that the cases hold on any platform at any scale. And a box shows a path as the platform
// writes it ("\" on Windows).
#include "WidgetTest.h"

#include "Look.h"
#include "MessageText.h"
#include "Messages.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QtTest>

class MessageLinesTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { SetUpLook(); }
    void linesBreakBetweenPhrases_data();
    void linesBreakBetweenPhrases();
    void everyLineFits_data();
    void everyLineFits();
    void pathsShowThePlatformsSeparator();
};

namespace {

const QString Failure = QStringLiteral("設定ファイル|「%1」に|書き込めませんでした。\n%2");

QFontMetrics Metrics() {
    return QFontMetrics(UiFont(12));
}

} // namespace

void MessageLinesTest::linesBreakBetweenPhrases_data() {
    QTest::addColumn<QString>("phrased");
    QTest::addColumn<QString>("widest"); // the line the width is measured on
    QTest::addColumn<QStringList>("lines");
    const QString failure = Failure.arg(QStringLiteral("rec/ypl.cfg"),
                                        QStringLiteral("元の|ファイルは|変わっていません。"));
    QTest::newRow("whole phrases on a line")
        << failure << QStringLiteral("設定ファイル「rec/ypl.cfg」に")
        << QStringList{QStringLiteral("設定ファイル「rec/ypl.cfg」に"),
                       QStringLiteral("書き込めませんでした。"), QStringLiteral("元のファイルは"),
                       QStringLiteral("変わっていません。")};
    QTest::newRow("a phrase a little wider than the line goes whole to the next")
        << failure << QStringLiteral("設定ファイル「rec/ypl.cfg」")
        << QStringList{QStringLiteral("設定ファイル"), QStringLiteral("「rec/ypl.cfg」に"),
                       QStringLiteral("書き込めませんでした。"), QStringLiteral("元のファイルは"),
                       QStringLiteral("変わっていません。")};
    QTest::newRow("after 、 and between sentences")
        << QStringLiteral("もう一度|OKを|押してください。ゲームを|終了してから、もう一度")
        << QStringLiteral("もう一度OKを押してください。")
        << QStringList{QStringLiteral("もう一度OKを押してください。"),
                       QStringLiteral("ゲームを終了してから、"), QStringLiteral("もう一度")};
    QTest::newRow("a path wider than a line after its separators")
        << QStringLiteral("フォルダー|「%1」が|ありません。")
               .arg(QStringLiteral("C:\\Games\\YuraponLu\\rec\\manual"))
        << QStringLiteral("「C:\\Games\\YuraponLu\\")
        << QStringList{QStringLiteral("フォルダー"), QStringLiteral("「C:\\Games\\YuraponLu\\"),
                       QStringLiteral("rec\\manual」が"), QStringLiteral("ありません。")};
    QTest::newRow("a path breaks after its last separator that fits, not inside a name")
        << QStringLiteral("フォルダー|「%1」が|ありません。")
               .arg(QStringLiteral("C:\\Games\\YuraponLu\\rec\\manual"))
        << QStringLiteral("「C:\\Games\\YuraponLu\\re")
        << QStringList{QStringLiteral("フォルダー"), QStringLiteral("「C:\\Games\\YuraponLu\\"),
                       QStringLiteral("rec\\manual」がありません。")};
    QTest::newRow("a space is a break too")
        << QStringLiteral("「%1」は、ゆらぽんLu のフォルダーでは|ありません。")
               .arg(QStringLiteral("C:\\"))
        << QStringLiteral("「C:\\」は、ゆらぽんLu のフォルダー")
        << QStringList{QStringLiteral("「C:\\」は、ゆらぽんLu"),
                       QStringLiteral("のフォルダーではありません。")};
    QTest::newRow("a closing mark never begins a line")
        << QStringLiteral("「%1」").arg(QStringLiteral("C:\\")) << QStringLiteral("「C:\\")
        << QStringList{QStringLiteral("「C:"), QStringLiteral("\\」")};
}

void MessageLinesTest::linesBreakBetweenPhrases() {
    QFETCH(QString, phrased);
    QFETCH(QString, widest);
    QFETCH(QStringList, lines);
    const QString shown =
        BrokenLines(Phrased(phrased), Metrics(), Metrics().horizontalAdvance(widest));
    QCOMPARE(shown.split(u'\n'), lines);
}

// However narrow: no line wider than the width unless a single character is, and no character
// lost or added.
void MessageLinesTest::everyLineFits_data() {
    QTest::addColumn<int>("characters");
    for (int characters : {3, 7, 12, 20, 40})
        QTest::addRow("%d characters wide", characters) << characters;
}

void MessageLinesTest::everyLineFits() {
    QFETCH(int, characters);
    const int width = characters * Metrics().horizontalAdvance(u'あ');
    const QString phrased = Phrased(Failure.arg(
        QStringLiteral("/home/player/.wine/drive_c/Program Files/YuraponLu/rec/ypl.cfg"),
        QStringLiteral("元の|ファイルは|変わっていません。")));
    const QString shown = BrokenLines(phrased, Metrics(), width);
    for (const QString& line : shown.split(u'\n'))
        QVERIFY2(Metrics().horizontalAdvance(line) <= width, qPrintable(line));
    QString unbroken = phrased;
    unbroken.remove(QChar(0x200b)).remove(u'\n').remove(u' ');
    QCOMPARE(QString(shown).remove(u'\n').remove(u' '), unbroken);
}

void MessageLinesTest::pathsShowThePlatformsSeparator() {
    QTemporaryDir game;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(game.path()));
    QString told;
    {
        ModalAnswer failure(QStringLiteral("HelpFailure"), [&told](QWidget* box) {
            told = Unbroken(static_cast<QMessageBox*>(box)->text());
            static_cast<QMessageBox*>(box)->accept();
        });
        QWidget owner; // the window whose help was asked for
        owner.show();
        RunInEventLoop([&owner] { OpenManualPage(QStringLiteral("manual/config1.html"), &owner); });
        QVERIFY(failure.answered());
    }
    QDir::setCurrent(before);
    const QString page = QDir::current().absoluteFilePath(
        QDir(game.path()).filePath(QStringLiteral("manual/config1.html")));
    QVERIFY2(Says(told, QDir::toNativeSeparators(page)), qPrintable(told));
#ifdef _WIN32
    QVERIFY2(!told.contains(u'/'), qPrintable(told));
#endif
}

QTEST_MAIN(MessageLinesTest)
#include "message_lines_test.moc"
