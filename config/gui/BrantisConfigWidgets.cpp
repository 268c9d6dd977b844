// Small builders and conversions shared by the configuration program's three windows.
#include "BrantisConfigWidgets.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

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

QFrame *Bevel(QWidget *parent, const char *name, bool vertical) {
    auto *line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel *Logo(QWidget *parent, const char *name, const char *picture) {
    QLabel *logo = NamedLabel(parent, name, QString());
    logo->setPixmap(QPixmap(QStringLiteral(":/icons/%1.png").arg(QString::fromLatin1(picture))));
    logo->setFixedSize(32, 32);
    logo->setAttribute(Qt::WA_TranslucentBackground);
    return logo;
}

QString ToQ(const std::string &text) {
    return QString::fromStdString(text);
}

std::string ToStd(const QString &text) {
    return text.toStdString();
}

QString CardAddressText(int address) {
    return QString::asprintf("0x%.4X (%.4d)", static_cast<unsigned>(address), address);
}

void FocusAndSelect(QLineEdit *edit) {
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

int64_t NearestMilliseconds(int64_t microseconds) {
    // Callers pass durations of 0 or more, as the parser yields them.
    return microseconds / 1000 + (microseconds % 1000 >= 500 ? 1 : 0);
}
