// The two text settings are Shift-JIS bytes in the file and Unicode in the edits.
#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QValidator>

#include <algorithm>
#include <cstring>

class QLineEdit;

QString DecodeFileText(const QByteArray& bytes);
QByteArray EncodeFileText(const QString& text);

// Bounded copy into a record field: never past its width, always terminated.
template <std::size_t Width> void StoreFileText(char (&field)[Width], const QByteArray& bytes) {
    const std::size_t length = std::min<std::size_t>(std::size_t(bytes.size()), Width - 1);
    std::memcpy(field, bytes.constData(), length);
    field[length] = '\0';
}

// What the player may type into a text setting: only what the file can carry back unchanged.
struct TypingRules {
    int MaxCharacters = 0;            // 0: no limit in characters
    int MaxBytes = 0;                 // 0: no limit in Shift-JIS bytes
    bool RefuseLeadingMarker = false; // a leading "$" means "not taking part" in the file
};

// Judges each change by what it adds, so a loaded text that breaks a rule (too long, bytes that
// do not decode) can still be shortened or kept, while nothing refused can be typed into it.
class FileTextValidator : public QValidator {
    Q_OBJECT
  public:
    FileTextValidator(QLineEdit* edit, TypingRules rules);
    State validate(QString& input, int& position) const override;
    void rememberCommitted(const QString& text);

  private:
    bool exceedsLimit(const QString& text) const;
    TypingRules rules_;
    QString committed_;
    QSet<QString> history_; // every text the edit has held, so undo and redo stay possible
};

// A text setting shown in an edit. The loaded bytes are kept: while the player leaves the text as
// shown, exactly those bytes go back, even when they are not valid Shift-JIS.
class FileTextField {
  public:
    FileTextField(QLineEdit* edit, TypingRules rules);
    void show(const QByteArray& bytes);
    QByteArray bytes() const;

  private:
    QLineEdit* edit_;
    FileTextValidator* validator_;
    QByteArray bytes_;
    QString shown_;
};
