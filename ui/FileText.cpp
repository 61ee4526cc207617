#include "FileText.h"

#include <QLineEdit>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {

constexpr const char* FileEncoding = "windows-31j";

// The file's own syntax: "]" closes a text, a line feed ends a line. Other control bytes are
// refused too, as no player means to type them into an address or a font name.
bool IsFileSyntaxByte(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return byte == ']' || value < 0x20 || value == 0x7f;
}

// The added text must encode, decode back to itself, and not bring a byte of the file's syntax:
// in Shift-JIS a "]" byte can also be the second byte of a double-byte character.
bool CarriesBack(const QString& added) {
    QStringEncoder encode(FileEncoding);
    const QByteArray bytes = encode(added);
    if (encode.hasError() || std::any_of(bytes.begin(), bytes.end(), IsFileSyntaxByte))
        return false;
    QStringDecoder decode(FileEncoding);
    const QString back = decode(bytes);
    return !decode.hasError() && back == added;
}

} // namespace

QString DecodeFileText(const QByteArray& bytes) {
    QStringDecoder decode(FileEncoding);
    return decode(bytes);
}

QByteArray EncodeFileText(const QString& text) {
    QStringEncoder encode(FileEncoding);
    return encode(text);
}

FileTextValidator::FileTextValidator(QLineEdit* edit, TypingRules rules)
    : QValidator(edit), rules_(rules) {
    connect(edit, &QLineEdit::textChanged, this, &FileTextValidator::rememberCommitted);
}

void FileTextValidator::rememberCommitted(const QString& text) {
    committed_ = text;
    history_.insert(text);
}

// Only a change that makes the text longer can break a limit; a loaded text that is already
// too long may be kept or shortened.
bool FileTextValidator::exceedsLimit(const QString& text) const {
    if (rules_.MaxCharacters > 0 && text.size() > rules_.MaxCharacters &&
        text.size() > committed_.size())
        return true;
    if (rules_.MaxBytes <= 0)
        return false;
    const qsizetype bytes = EncodeFileText(text).size();
    return bytes > rules_.MaxBytes && bytes > EncodeFileText(committed_).size();
}

QValidator::State FileTextValidator::validate(QString& input, int&) const {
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
    const QString added = input.mid(prefix, input.size() - prefix - suffix);

    if (!added.isEmpty() && !CarriesBack(added))
        return Invalid;
    if (rules_.RefuseLeadingMarker && input.startsWith(u'$') && !committed_.startsWith(u'$'))
        return Invalid;
    if (exceedsLimit(input))
        return Invalid;
    return Acceptable;
}

FileTextField::FileTextField(QLineEdit* edit, TypingRules rules)
    : edit_(edit), validator_(new FileTextValidator(edit, rules)) {
    edit_->setValidator(validator_);
}

void FileTextField::show(const QByteArray& bytes) {
    bytes_ = bytes;
    shown_ = DecodeFileText(bytes);
    validator_->rememberCommitted(shown_);
    edit_->setText(shown_);
}

QByteArray FileTextField::bytes() const {
    return edit_->text() == shown_ ? bytes_ : EncodeFileText(edit_->text());
}
