// Small builders and conversions shared by the configuration program's three windows.
#include "BrantisConfigWidgets.h"

#include <QColor>
#include <QDialogButtonBox>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>
#include <cmath>

// Creates named controls for the windows, evens out button sizes, works out a readable grey and
// converts strings between Qt and the standard library. The label builders rest on NamedLabel, and
// OKCancelBox on NamedButton. ReadableGrey tries colour mixes and measures each with
// ContrastRatio, which compares the Luminance of two colours. The widgets belong to the parent
// passed in, so callers do not delete them.
QLabel *NamedLabel(QWidget *parent, const char *name, const QString &text) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLabel *WrappedLabel(QWidget *parent, const char *name, const QString &text) {
    QLabel *label = NamedLabel(parent, name, text);
    label->setWordWrap(true);
    return label;
}

QLabel *BoldLabel(QWidget *parent, const char *name, const QString &text) {
    QLabel *label = NamedLabel(parent, name, text);
    // Works on a copy of the font, so the label's family and size are kept and only the weight
    // changes.
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPushButton *NamedButton(QWidget *parent, const char *name, const QString &caption) {
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QLineEdit *NamedEdit(QWidget *parent, const char *name, const QString &text) {
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

TOKCancelButtons OKCancelBox(QWidget *parent, const QString &okCaption,
                             const QString &cancelCaption) {
    auto *box = new QDialogButtonBox(parent);
    box->setObjectName(QStringLiteral("ButtonBox"));
    QPushButton *ok = NamedButton(box, "OKBtn", okCaption);
    QPushButton *cancel = NamedButton(box, "CancelBtn", cancelCaption);
    // The roles let the button box arrange the two in the platform's usual order, whatever the
    // order of these calls.
    box->addButton(ok, QDialogButtonBox::AcceptRole);
    box->addButton(cancel, QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    return {box, ok, cancel};
}

void EvenButtonHeights(QWidget *window) {
    QList<QPushButton *> buttons = window->findChildren<QPushButton *>();
    // findChildren also goes down into dialogs owned by this window; their buttons report a
    // different window() and are dropped here.
    buttons.removeIf([window](const QPushButton *button) { return button->window() != window; });
    // Two passes: the tallest hint must be known before any button is changed. With hints of 24
    // and 26, both get a minimum of 26. Without buttons nothing happens.
    int tallest = 0;
    for (const QPushButton *button : buttons)
        tallest = std::max(tallest, button->sizeHint().height());
    for (QPushButton *button : buttons)
        button->setMinimumHeight(tallest);
}

QFrame *Bevel(QWidget *parent, const char *name, bool vertical) {
    auto *line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel *Logo(QWidget *parent, const char *name, const char *picture) {
    QLabel *logo = NamedLabel(parent, name, QString());
    // The picture name becomes a resource path: "CameraHead" gives ":/icons/CameraHead.png".
    logo->setPixmap(QPixmap(QStringLiteral(":/icons/%1.png").arg(QString::fromLatin1(picture))));
    logo->setFixedSize(32, 32);
    logo->setAttribute(Qt::WA_TranslucentBackground);
    return logo;
}

namespace {
// The relative luminance of an sRGB colour, 0 for black to 1 for white.
double Luminance(const QColor &colour) {
    // Undoes the sRGB encoding, which is linear near black and a power curve above it; 0 stays 0
    // and 1 stays 1.
    auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}
} // namespace

double ContrastRatio(const QColor &a, const QColor &b) {
    const double lighter = std::max(Luminance(a), Luminance(b));
    const double darker = std::min(Luminance(a), Luminance(b));
    // The 0.05 keeps the divisor above zero for black: white on black gives 1.05 / 0.05 = 21.
    // Sorting into lighter and darker first makes the order of the arguments irrelevant.
    return (lighter + 0.05) / (darker + 0.05);
}

QColor ReadableGrey(const QColor &text, const QColor &background) {
    constexpr double ReadableContrast = 4.5;
    constexpr int Steps = 100;
    // Goes from the pure background towards the pure text colour, so the first mix that passes is
    // the faintest readable one. For black on white, step 53 gives grey 120 with about 4.4, too
    // little; step 54 gives 117 with about 4.6 and is returned.
    for (int step = 0; step <= Steps; ++step) {
        const double share = double(step) / Steps; // of the text colour in the mix
        // In whole 8-bit steps, as the screen shows it.
        auto channel = [share](int from, int to) {
            return int(std::lround(from + (to - from) * share));
        };
        const QColor mixed(channel(background.red(), text.red()),
                           channel(background.green(), text.green()),
                           channel(background.blue(), text.blue()));
        if (ContrastRatio(mixed, background) >= ReadableContrast)
            return mixed;
    }
    // Reached when even the unmixed text colour stays below the limit; no mix would do better, so
    // the text colour is kept.
    return text;
}

// Reads the bytes as UTF-8, the encoding ToStd writes, so text survives the trip both ways.
QString ToQ(const std::string &text) {
    return QString::fromStdString(text);
}

std::string ToStd(const QString &text) {
    return text.toStdString();
}

void FocusAndSelect(QLineEdit *edit) {
    edit->setFocus(Qt::OtherFocusReason);
    // With everything selected, the next key typed replaces the old text.
    edit->selectAll();
}
