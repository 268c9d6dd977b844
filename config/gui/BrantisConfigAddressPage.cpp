// TAddressPage, the page "Configure Address" of the main window.
#include "BrantisConfigAddressPage.h"

#include "BrantisConfigCaptions.h"
#include "BrantisConfigWidgets.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the page once, from top to bottom: logo and explanation, the framed warning with the test
// button, a group box for each of the two methods, and the address line. The constructor is all
// the code there is; it connects no signal and leaves AddressCombo without items and AddressLabel
// without text, so the page stays passive until its owner fills and connects the controls through
// the public pointers. Qt parents own the widgets, so those pointers hold only while the page
// lives.
TAddressPage::TAddressPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AddressPage"));
    auto *layout = new QVBoxLayout(this);

    auto *intro = new QHBoxLayout;
    PellixLogo = Logo(this, "PellixLogo", "PellixCard");
    AddressInfoLabel = WrappedLabel(this, "AddressInfoLabel", tr(CAPTION_ADDRESS_INFO));
    intro->addWidget(PellixLogo, 0, Qt::AlignTop);
    intro->addWidget(AddressInfoLabel, 1);
    layout->addLayout(intro);

    AddressShape = new QFrame(this);
    AddressShape->setObjectName(QStringLiteral("AddressShape"));
    const QPalette colours = palette();
    // The rule picks the frame by its object name because QLabel is itself a QFrame: a plain
    // QFrame rule would also draw the border round the labels inside. The name set above must
    // therefore stay equal to the one in the rule. The colours are read once, here.
    AddressShape->setStyleSheet(
        QStringLiteral("QFrame#AddressShape { border: 2px solid %1; background: %2; }")
            .arg(colours.color(QPalette::Active, QPalette::Highlight).name(),
                 colours.color(QPalette::Button).name()));
    auto *shape = new QHBoxLayout(AddressShape);
    auto *warning = new QVBoxLayout;
    AddressWarnTitleLabel =
        BoldLabel(AddressShape, "AddressWarnTitleLabel", tr(CAPTION_ADDRESS_WARN_TITLE));
    AddressWarnLabel = WrappedLabel(AddressShape, "AddressWarnLabel", tr(CAPTION_ADDRESS_WARN));
    warning->addWidget(AddressWarnTitleLabel);
    warning->addWidget(AddressWarnLabel);
    shape->addLayout(warning, 1);
    AutoTestBtn = NamedButton(AddressShape, "AutoTestBtn", tr(CAPTION_AUTO_TEST));
    shape->addWidget(AutoTestBtn, 0, Qt::AlignVCenter);
    layout->addWidget(AddressShape);

    Method1Grp = new QGroupBox(tr(CAPTION_METHOD1_GROUP), this);
    Method1Grp->setObjectName(QStringLiteral("Method1Grp"));
    auto *method1 = new QHBoxLayout(Method1Grp);
    Method1InfoLabel = WrappedLabel(Method1Grp, "Method1InfoLabel", tr(CAPTION_METHOD1_INFO));
    Method1SetBtn = NamedButton(Method1Grp, "Method1SetBtn", tr(CAPTION_METHOD1_SET));
    method1->addWidget(Method1InfoLabel, 1);
    method1->addWidget(Method1SetBtn, 0, Qt::AlignBottom);
    layout->addWidget(Method1Grp);

    Method2Grp = new QGroupBox(tr(CAPTION_METHOD2_GROUP), this);
    Method2Grp->setObjectName(QStringLiteral("Method2Grp"));
    auto *method2 = new QGridLayout(Method2Grp);
    Method2InfoLabel = WrappedLabel(Method2Grp, "Method2InfoLabel", tr(CAPTION_METHOD2_INFO));
    AddressCombo = new QComboBox(Method2Grp);
    AddressCombo->setObjectName(QStringLiteral("AddressCombo"));
    Method2SetBtn = NamedButton(Method2Grp, "Method2SetBtn", tr(CAPTION_METHOD2_SET));
    // The text spans all three columns. Below it the empty column 1 takes the spare width, which
    // keeps the list at the left and the button at the right.
    method2->addWidget(Method2InfoLabel, 0, 0, 1, 3);
    method2->addWidget(AddressCombo, 1, 0);
    method2->setColumnStretch(1, 1);
    method2->addWidget(Method2SetBtn, 1, 2);
    layout->addWidget(Method2Grp);

    AddressLabel = NamedLabel(this, "AddressLabel", QString());
    layout->addWidget(AddressLabel);
    layout->addStretch(1);
}
