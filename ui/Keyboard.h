// The keyboard as on the program's native platform: a window's keyboard order and where the
// focus starts when it is shown, Tab into a radio group at its checked button, Enter on a
// focused push button, and Enter for the default button wherever else the focus is.
#pragma once

#include <initializer_list>

class QDialog;
class QRadioButton;
class QWidget;

// Links the window's controls into the keyboard order in the order given. Each time the window
// is shown the focus starts on the first of them that can take it.
void SetTabOrder(QWidget* window, std::initializer_list<QWidget*> order);

// Tab and Shift+Tab enter the radio group at its checked button; the arrows move within it.
void TabIntoGroupAtChecked(std::initializer_list<QRadioButton*> group);

// Enter in the window, the one way it is taken, under every platform theme: a focused push button
// clicks (also in a window without a default button); on a check box or radio button it goes to
// the window, which presses its default button if it has one (GNOME's and GTK's themes would
// have Qt click the focused check box or radio button instead); an edit hands it on as Qt does.
// Call once the window's buttons are made.
void TakeEnterAsNative(QDialog* window);

// Shows the window modally, centred over the window that opened it, then gives the keyboard back
// to that window, at the control that had it: a window manager may leave no window active once a
// chain of modal windows (the dangerous settings, then the notice over them) has closed. Returns
// the result.
int ShowModalThenReturn(QDialog* window, QWidget* opener);
