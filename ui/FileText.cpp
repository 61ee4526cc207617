// Shift-JIS text settings as code page 932 has them, the same bytes on Linux and Windows: how
// loaded bytes are shown, what typing may add, and the bytes an edited text gives back.
#include "FileText.h"

#include <QLineEdit>
#include <QToolTip>

#ifdef _WIN32
#include <windows.h>
#else
#include <QStringDecoder>
#include <QStringEncoder>
#endif

#include <algorithm>

namespace {

// Shift-JIS as the game's platform has it, strictly: false, and nothing, where any byte or
// character does not convert. Qt's ICU converter (windows-31j) where it has one; on Windows,
// whose Qt has no ICU, the system's own code page 932, which without MB_ERR_INVALID_CHARS and
// WC_NO_BEST_FIT_CHARS would turn a bad byte or a foreign character into another one.
#ifdef _WIN32

constexpr UINT FileCodePage = 932;

bool DecodeStrictly(const QByteArray& bytes, QString& text) {
    text.clear();
    if (bytes.isEmpty())
        return true;
    const int length = ::MultiByteToWideChar(FileCodePage, MB_ERR_INVALID_CHARS, bytes.constData(),
                                             int(bytes.size()), nullptr, 0);
    if (length <= 0)
        return false;
    text.resize(length);
    ::MultiByteToWideChar(FileCodePage, MB_ERR_INVALID_CHARS, bytes.constData(), int(bytes.size()),
                          reinterpret_cast<wchar_t*>(text.data()), length);
    return true;
}

bool EncodeStrictly(QStringView text, QByteArray& bytes) {
    bytes.clear();
    if (text.isEmpty())
        return true;
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    BOOL substituted = FALSE;
    const int length = ::WideCharToMultiByte(FileCodePage, WC_NO_BEST_FIT_CHARS, wide,
                                             int(text.size()), nullptr, 0, nullptr, &substituted);
    if (length <= 0 || substituted)
        return false;
    bytes.resize(length);
    ::WideCharToMultiByte(FileCodePage, WC_NO_BEST_FIT_CHARS, wide, int(text.size()), bytes.data(),
                          length, nullptr, nullptr);
    return true;
}

#else

constexpr const char* FileEncoding = "windows-31j";

bool DecodeStrictly(const QByteArray& bytes, QString& text) {
    QStringDecoder decode(FileEncoding);
    text = decode(bytes);
    return !decode.hasError();
}

bool EncodeStrictly(QStringView text, QByteArray& bytes) {
    QStringEncoder encode(FileEncoding);
    bytes = encode(text);
    return !encode.hasError();
}

#endif

// Marks for the bytes 0x80 to 0xff, in a private-use block that Shift-JIS does not map.
constexpr char16_t FirstMark = 0xf780;

bool IsLeadByte(unsigned char octet) {
    return (octet >= 0x81 && octet <= 0x9f) || (octet >= 0xe0 && octet <= 0xfc);
}

// Shift-JIS's own single-byte characters beyond ASCII: the half-width katakana. The converters
// also map 0x80, 0xA0 and 0xFD to 0xFF (Windows to U+0080 and private-use characters, ICU not),
// which Shift-JIS leaves undefined: here they are undecodable bytes on every platform.
bool IsKatakanaByte(unsigned char octet) {
    return octet >= 0xa1 && octet <= 0xdf;
}

// Text that encodes, and whose bytes decode back to it: one-way mappings (a converter's "best
// fit" or fallback, which differ between ICU and Windows) count as not encodable.
QByteArray EncodeOrNothing(QStringView text) {
    QByteArray bytes;
    QString back;
    if (!EncodeStrictly(text, bytes) || !DecodeStrictly(bytes, back) || back != text)
        return {};
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto octet = static_cast<unsigned char>(bytes[i]);
        if (IsLeadByte(octet))
            ++i;
        else if (octet >= 0x80 && !IsKatakanaByte(octet))
            return {};
    }
    return bytes;
}

// The one character that a pair stands for, or a katakana byte: it decodes to one character
// that the code page also writes (as these bytes, or as the pair Windows prefers for it).
bool DecodesAlone(const QByteArray& bytes, QString& character) {
    if (bytes.size() == 1 && !IsKatakanaByte(static_cast<unsigned char>(bytes[0])))
        return false;
    return DecodeStrictly(bytes, character) && character.size() == 1 &&
           !IsUndecodedByteMark(character[0]) && !EncodeOrNothing(character).isEmpty();
}

// A loaded text in the pieces it is shown as: a character, or a mark, with its bytes.
struct Piece {
    QString Shown;
    QByteArray Bytes;
};

QList<Piece> PiecesOf(const QByteArray& bytes) {
    QList<Piece> pieces;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto octet = static_cast<unsigned char>(bytes[i]);
        const qsizetype length = IsLeadByte(octet) && i + 1 < bytes.size() ? 2 : 1;
        QString character;
        if (octet < 0x80) {
            pieces.append({QString(QChar(char16_t(octet))), bytes.mid(i, 1)}); // ASCII is itself
            i += 1;
        } else if (DecodesAlone(bytes.mid(i, length), character)) {
            pieces.append({character, bytes.mid(i, length)});
            i += length;
        } else {
            // The next byte may begin a character of its own.
            pieces.append({QString(QChar(char16_t(FirstMark + (octet - 0x80)))), bytes.mid(i, 1)});
            i += 1;
        }
    }
    return pieces;
}

// What a Linux input method (and JIS X 0208's own mapping) commits, and what a Windows one
// commits for the same key, which code page 932 writes.
constexpr struct {
    char16_t Linux;
    char16_t Windows;
} WindowsSpellings[] = {
    {u'\u301c', u'\uff5e'}, // WAVE DASH, FULLWIDTH TILDE: 81 60
    {u'\u2016', u'\u2225'}, // DOUBLE VERTICAL LINE, PARALLEL TO: 81 61
    {u'\u2212', u'\uff0d'}, // MINUS SIGN, FULLWIDTH HYPHEN-MINUS: 81 7C
    {u'\u00a2', u'\uffe0'}, // CENT SIGN: 81 91
    {u'\u00a3', u'\uffe1'}, // POUND SIGN: 81 92
    {u'\u00ac', u'\uffe2'}, // NOT SIGN: 81 CA
    {u'\u2014', u'\u2015'}, // EM DASH, HORIZONTAL BAR: 81 5C
};

// The file's own syntax: "]" closes a text, a line feed ends a line. Other control bytes are
// refused too, as no player means to type them into an address or a font name.
bool IsFileSyntaxByte(char octet) {
    const auto value = static_cast<unsigned char>(octet);
    return octet == ']' || value < 0x20 || value == 0x7f;
}

// A character the player may add: it encodes, decodes back to itself, and brings no byte of
// the file's syntax; in Shift-JIS a "]" byte can also be the second byte of a double-byte
// character. Marks come only from the file, never from typing.
bool CarriesBack(QStringView character) {
    if (character.size() == 1 && IsUndecodedByteMark(character[0]))
        return false;
    const QByteArray bytes = EncodeOrNothing(character);
    if (bytes.isEmpty() || std::any_of(bytes.begin(), bytes.end(), IsFileSyntaxByte))
        return false;
    QString back;
    return DecodeStrictly(bytes, back) && back == character;
}

// The characters of a text, a surrogate pair counting as one.
QList<QStringView> CharactersOf(const QString& text) {
    QList<QStringView> characters;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        characters << QStringView(text).mid(i, length);
        i += length;
    }
    return characters;
}

// Code page 932 has no yen sign of its own: Windows would write it as 5C, the byte that the game
// (and this program, reading the file back) takes for a backslash, which in a font name is a
// folder separator. A player who means that byte types the backslash itself.
constexpr char16_t YenSign = 0x00a5;

QString WhyNotCarried(const QString& character) {
    if (character == QChar(YenSign))
        return QStringLiteral(
            "「¥」は設定ファイルでは「\\」と同じバイトになるため、入力できません。"
            "そのバイトを書くときは「\\」を入力してください。");
    return QStringLiteral("設定ファイルに書けない文字は入力できません。");
}

} // namespace

bool IsUndecodedByteMark(QChar character) {
    return character.unicode() >= FirstMark && character.unicode() < FirstMark + 0x80;
}

QChar AsTypedOnWindows(QChar character) {
    for (const auto& spelling : WindowsSpellings) {
        if (character == spelling.Linux)
            return spelling.Windows;
    }
    return character;
}

QString DecodeFileText(const QByteArray& bytes) {
    QString text;
    for (const Piece& piece : PiecesOf(bytes))
        text += piece.Shown;
    return text;
}

// ASCII goes through as itself: the code page's converter swaps the controls 0x1A, 0x1C and 0x7F,
// which the file may hold. Marks become their bytes; the rest is Shift-JIS.
QByteArray EncodeFileText(const QString& text) {
    QString spelled = text;
    for (QChar& character : spelled)
        character = AsTypedOnWindows(character);
    QByteArray bytes;
    qsizetype run = 0; // start of the characters not yet encoded
    auto flush = [&](qsizetype end) {
        // Only characters that carry back reach here: the edits take no others.
        bytes += EncodeOrNothing(QStringView(spelled).mid(run, end - run));
    };
    for (qsizetype i = 0; i < spelled.size(); ++i) {
        const char16_t character = spelled[i].unicode();
        if (character >= 0x80 && !IsUndecodedByteMark(spelled[i]))
            continue;
        flush(i);
        bytes += char(character < 0x80 ? character : 0x80 + (character - FirstMark));
        run = i + 1;
    }
    flush(spelled.size());
    return bytes;
}

QByteArray EncodeEdited(const QByteArray& loaded, const QString& edited) {
    const QList<Piece> pieces = PiecesOf(loaded);
    const QStringView text(edited);
    qsizetype front = 0; // pieces kept at the front, and the characters they take
    qsizetype start = 0;
    while (front < pieces.size() && text.mid(start).startsWith(pieces[front].Shown))
        start += pieces[front++].Shown.size();
    qsizetype back = 0; // pieces kept at the back, after what the front kept
    qsizetype end = text.size();
    while (back < pieces.size() - front) {
        const QString& shown = pieces[pieces.size() - 1 - back].Shown;
        if (end - shown.size() < start || !text.left(end).endsWith(shown))
            break;
        end -= shown.size();
        ++back;
    }
    QByteArray bytes;
    for (qsizetype i = 0; i < front; ++i)
        bytes += pieces[i].Bytes;
    bytes += EncodeFileText(edited.mid(start, end - start));
    for (qsizetype i = pieces.size() - back; i < pieces.size(); ++i)
        bytes += pieces[i].Bytes;
    return bytes;
}

FileTextValidator::FileTextValidator(QLineEdit* edit, TypingRules rules)
    : QValidator(edit), rules_(rules) {
    connect(edit, &QLineEdit::textChanged, this, &FileTextValidator::rememberCommitted);
}

void FileTextValidator::rememberCommitted(const QString& text) {
    committed_ = text;
    history_.insert(text);
}

// What goes in of the added text: the characters the file can carry, no new leading marker,
// and no more than the limits leave room for. A loaded text that is already over a limit may
// stay as long as it is.
QString FileTextValidator::fitted(const QString& before, const QString& added, const QString& after,
                                  QString& refused) const {
    const qsizetype characterRoom =
        rules_.MaxCharacters > 0 ? std::max<qsizetype>(rules_.MaxCharacters, committed_.size()) -
                                       before.size() - after.size()
                                 : added.size();
    const qsizetype byteLimit =
        rules_.MaxBytes > 0
            ? std::max<qsizetype>(rules_.MaxBytes, EncodeFileText(committed_).size())
            : 0;
    qsizetype bytes = byteLimit > 0 ? EncodeFileText(before + after).size() : 0;
    QString kept;
    for (QStringView typed : CharactersOf(added)) {
        // As the Windows player's input method would have committed it.
        const QString character =
            typed.size() == 1 ? QString(AsTypedOnWindows(typed[0])) : typed.toString();
        if (!CarriesBack(character)) {
            refused = WhyNotCarried(character);
            continue;
        }
        if (rules_.RefuseLeadingMarker && before.isEmpty() && kept.isEmpty() && character == u"$" &&
            !committed_.startsWith(u'$'))
            continue;
        if (kept.size() + character.size() > characterRoom) {
            refused = QStringLiteral("ここには%1文字まで入力できます。").arg(rules_.MaxCharacters);
            break;
        }
        if (byteLimit > 0) {
            bytes += EncodeFileText(character).size();
            if (bytes > byteLimit) {
                refused = QStringLiteral("ここには%1バイト(半角%1文字、全角%2文字)まで"
                                         "入力できます。")
                              .arg(rules_.MaxBytes)
                              .arg(rules_.MaxBytes / 2);
                break;
            }
        }
        kept += character;
    }
    return kept;
}

QValidator::State FileTextValidator::validate(QString& input, int& position) const {
    if (history_.contains(input))
        return Acceptable;
    // The change replaced the middle of the committed text with the middle of the input.
    const qsizetype shorter = std::min(input.size(), committed_.size());
    qsizetype prefix = 0;
    while (prefix < shorter && input[prefix] == committed_[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           input[input.size() - 1 - suffix] == committed_[committed_.size() - 1 - suffix])
        ++suffix;
    const QString before = input.left(prefix);
    const QString after = input.right(suffix);
    QString refused;
    const QString added = input.mid(prefix, input.size() - prefix - suffix);
    const QString kept = fitted(before, added, after, refused);
    if (!refused.isEmpty())
        tell(refused);
    // Nothing of what was typed or pasted goes in: the edit stays as it was, what it had
    // selected too, rather than losing the selection to nothing.
    if (!added.isEmpty() && kept.isEmpty())
        return Invalid;

    const QString result = before + kept + after;
    if (rules_.RefuseLeadingMarker && result.startsWith(u'$') && !committed_.startsWith(u'$'))
        return Invalid; // a deletion would turn the address into "not taking part"
    input = result;
    position = int(prefix + kept.size());
    return Acceptable;
}

// Where the player looks: just below the edit.
void FileTextValidator::tell(const QString& why) const {
    auto* edit = static_cast<QLineEdit*>(parent());
    QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), why, edit);
}

FileTextField::FileTextField(QLineEdit* edit, TypingRules rules)
    : edit_(edit), validator_(new FileTextValidator(edit, rules)) {
    edit_->setValidator(validator_);
}

void FileTextField::show(const QByteArray& bytes) {
    shown_ = bytes;
    const QString text = DecodeFileText(bytes);
    validator_->rememberCommitted(text);
    edit_->setText(text);
}

QByteArray FileTextField::bytes() const {
    return EncodeEdited(shown_, edit_->text());
}
