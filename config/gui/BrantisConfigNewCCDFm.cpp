// TNewCCDForm, the modal dialog that creates a CCD definition.
#include "BrantisConfigNewCCDFm.h"

#include "BrantisConfigCaptions.h"
#include "BrantisConfigDialogLogic.h"
#include "BrantisConfigMainLogic.h"
#include "BrantisConfigMessages.h"
#include "BrantisConfigWidgets.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Asks for a name and a starting point and creates a CCD definition from them. The caller runs
// FillCCDCombo, then exec, and reads NewIndex after acceptance. OK calls CreateCCD inside
// RunHandler and closes the dialog only on success, while cancelling in any way passes through
// reject, which resets the index.
TNewCCDForm::TNewCCDForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("NewCCDForm"));
    setWindowTitle(tr(CAPTION_NEW_DIALOG));
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    NewCCDNameGrp = new QGroupBox(tr(CAPTION_NEW_NAME_GROUP), this);
    NewCCDNameGrp->setObjectName(QStringLiteral("NewCCDNameGrp"));
    auto *name = new QVBoxLayout(NewCCDNameGrp);
    NameInfoLabel = NamedLabel(NewCCDNameGrp, "NameInfoLabel", tr(CAPTION_NAME_INFO));
    NewNameEdit = NamedEdit(NewCCDNameGrp, "NewNameEdit", tr(CAPTION_FIRST_NEW_NAME));
    NameInfoLabel->setBuddy(NewNameEdit);
    name->addWidget(NameInfoLabel);
    name->addWidget(NewNameEdit);
    layout->addWidget(NewCCDNameGrp);

    CCDPedigreeGrp = new QGroupBox(tr(CAPTION_PEDIGREE_GROUP), this);
    CCDPedigreeGrp->setObjectName(QStringLiteral("CCDPedigreeGrp"));
    auto *pedigree = new QVBoxLayout(CCDPedigreeGrp);
    TemplateRadio = new QRadioButton(tr(CAPTION_TEMPLATE), CCDPedigreeGrp);
    TemplateRadio->setObjectName(QStringLiteral("TemplateRadio"));
    // The two radio buttons share a parent, so Qt keeps them exclusive: checking one unchecks the
    // other, and one is checked from the start.
    TemplateRadio->setChecked(true);
    CCDCombo = new QComboBox(CCDPedigreeGrp);
    CCDCombo->setObjectName(QStringLiteral("CCDCombo"));
    BlankRadio = new QRadioButton(tr(CAPTION_BLANK), CCDPedigreeGrp);
    BlankRadio->setObjectName(QStringLiteral("BlankRadio"));
    pedigree->addWidget(TemplateRadio);
    auto *indented = new QHBoxLayout;
    indented->addSpacing(20);
    indented->addWidget(CCDCombo, 1);
    pedigree->addLayout(indented);
    pedigree->addWidget(BlankRadio);
    layout->addWidget(CCDPedigreeGrp);

    const TOKCancelButtons buttons = OKCancelBox(this, tr(CAPTION_OK), tr(CAPTION_CANCEL));
    OKBtn = buttons.OK;
    CancelBtn = buttons.Cancel;
    layout->addWidget(buttons.Box);
    EvenButtonHeights(this);

    // Chained front to back in the order seen on screen, with the template list between the two
    // radio buttons.
    setTabOrder(NewNameEdit, TemplateRadio);
    setTabOrder(TemplateRadio, CCDCombo);
    setTabOrder(CCDCombo, BlankRadio);
    setTabOrder(BlankRadio, OKBtn);
    setTabOrder(OKBtn, CancelBtn);

    connect(OKBtn, &QPushButton::clicked, this, &TNewCCDForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TNewCCDForm::CancelBtnClick);
}

void TNewCCDForm::FillCCDCombo() {
    CCDCombo->clear();
    for (const std::string &name : TConfigFormLogic::CCDNames())
        CCDCombo->addItem(ToQ(name));
    // Set after the fill, as adding the first item has already made Qt select row 0.
    CCDCombo->setCurrentIndex(TConfigFormLogic::ActiveCCDIndex());
}

void TNewCCDForm::OKBtnClick() {
    // RunHandler has already shown the error when it returns false, so all that is left is to keep
    // the dialog open and put the user back in the name edit.
    const bool created = RunHandler(this, [this] {
        // A template is passed as its list row, a blank definition as -1. If CreateCCD throws, the
        // assignment does not happen and CreatedIndex keeps its former value.
        CreatedIndex = CreateCCD(ToStd(NewNameEdit->text()),
                                 TemplateRadio->isChecked() ? CCDCombo->currentIndex() : -1);
    });
    if (created)
        accept();
    else
        FocusAndSelect(NewNameEdit);
}

void TNewCCDForm::CancelBtnClick() {
    reject();
}

// QDialog calls this virtual method for Esc and for closing the window, so resetting the index
// here covers every way of cancelling.
void TNewCCDForm::reject() {
    // Esc and the title bar's close button cancel as the Cancel button does.
    CreatedIndex = -1;
    QDialog::reject();
}
