// Small builders and conversions shared by the configuration program's three windows.
#pragma once

#include <QString>
#include <string>

class QColor;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// A control named as the program names it, so that tests find it with findChild.
QLabel *NamedLabel(QWidget *parent, const char *name, const QString &text);
QLabel *WrappedLabel(QWidget *parent, const char *name, const QString &text);
QLabel *BoldLabel(QWidget *parent, const char *name, const QString &text);
QPushButton *NamedButton(QWidget *parent, const char *name, const QString &caption);
QLineEdit *NamedEdit(QWidget *parent, const char *name, const QString &text);

// OK and Cancel of a window: the window's own buttons OKBtn (accepting, the default) and
// CancelBtn (rejecting) with the captions given, in the platform's standard button box. What
// a click does is the window's to connect: the box is not wired to accept or reject.
struct TOKCancelButtons {
    QDialogButtonBox *Box;
    QPushButton *OK;
    QPushButton *Cancel;
};
TOKCancelButtons OKCancelBox(QWidget *parent, const QString &okCaption,
                             const QString &cancelCaption);
// Gives every push button of `window` (not of the dialogs it owns) the height of the tallest,
// as the style sizes them. Where the platform puts icons on button box buttons (KDE, and X11
// without a desktop's theme), a button box keeps room for a small icon in every one of its
// buttons, with or without an icon, which makes them taller than the window's other buttons
// (by two pixels in Fusion with its default font). Call once the window's buttons are all made.
void EvenButtonHeights(QWidget *window);
// A sunken line dividing columns (vertical) or a heading from the body (horizontal).
QFrame *Bevel(QWidget *parent, const char *name, bool vertical);
// One of the program's 32x32 pictures from the resource: "PellixCard", "CameraHead" or
// "ElectronicsUnit".
QLabel *Logo(QWidget *parent, const char *name, const char *picture);

// How well `a` and `b` tell apart as text and background: the WCAG contrast ratio, from 1
// (the same) to 21 (black on white).
double ContrastRatio(const QColor &a, const QColor &b);
// A grey for secondary text on `background` that still reads: of the mixes of `text` into
// `background`, the lightest with a contrast of at least 4.5:1 (the WCAG figure for
// ordinary text), or `text` itself.
QColor ReadableGrey(const QColor &text, const QColor &background);

QString ToQ(const std::string &text);
std::string ToStd(const QString &text);

// Gives the edit the input focus with all of its text selected, where the user must correct it.
void FocusAndSelect(QLineEdit *edit);
