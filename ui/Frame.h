// The common look of the program's windows and the services they share.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <cstdint>
#include <initializer_list>

class QAbstractButton;
class QDialog;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

extern const QString MainWindowTitle;

// One style, font and palette for every window, and Qt's own texts in Japanese.
void SetUpLook();

// Ends the event loop, and so the program, with the given status.
void EndProgram(int status);

// The class library's system colours for edits, as this desktop's palette has them; the windows'
// button-face background is the palette's Window role (SetUpLook).
enum class SystemColour { Window, ScrollBar };
QColor ColourOf(SystemColour colour);

// The Japanese user-interface font at a character height in pixels.
QFont UiFont(int pixelHeight);

// A caption with only a close button and a fixed client size, which the window manager is told
// of: no minimising, maximising or resizing. Qt::Tool gives the small caption of the owned
// settings windows and Qt::Dialog the notice's frame, both transient for the window that opened
// them; a window that opens first (the main window, the list of games) takes Qt::Window, a
// window of its own in the task list, transient for nothing.
void UseFrame(QDialog* window, Qt::WindowType kind, int width, int height);
void CentreOnScreen(QWidget* window);

// Creates a control of the layout, named as in the layout, at its position and size.
template <typename Control, typename... Text>
Control* Place(QWidget* parent, const char* name, QRect geometry, const Text&... text) {
    auto* control = new Control(text..., parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    return control;
}

// The layouts' word-wrapped static text at character height 15, text from its top left.
QLabel* PlaceStaticText(QWidget* parent, QRect geometry, const QString& text);

// A control that opens a manual page: help cursor, the page as its tooltip, and a description of
// what it does for a screen reader.
void MarkAsHelp(QWidget* control, const QString& page);

// A window that a screen reader reads out whole as it opens, its texts and description: it takes
// the role of an alert, as a message box has. Call it first in the window's constructor, as a
// screen reader's view of a window is made only once.
void ReadOutWhenShown(QWidget* window);

// A record flag from a check box: 1 for checked, 0 for unchecked.
std::uint8_t FlagOf(const QAbstractButton* box);

void SetTextColour(QWidget* control, const QColor& colour);
void SetBackgroundColour(QWidget* control, const QColor& colour);
// Links the window's controls into the keyboard order in the order given. As on the native
// platform, each time the window is shown the focus starts on the first of them that can take
// it.
void SetTabOrder(QWidget* window, std::initializer_list<QWidget*> order);

// Tab and Shift+Tab enter the radio group at its checked button; the arrows move within it.
void TabIntoGroupAtChecked(std::initializer_list<QRadioButton*> group);

// In a window without a default button, a focused push button still takes Enter.
void TakeEnterWhenFocused(QPushButton* button);
