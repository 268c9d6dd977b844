// TNewCCDForm, the modal dialog that creates a CCD definition.
#include "BrantisConfigNewCCDFm.h"

#include "BrantisConfigExceptions.h"
#include "BrantisConfigInterfaces.h"
#include "BrantisConfigMessages.h"
#include "BrantisConfigUtils.h"
#include "BrantisConfigWidgets.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TNewCCDForm::TNewCCDForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("NewCCDForm"));
    setWindowTitle(tr("New CCD Definition"));
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    NewCCDNameGrp = new QGroupBox(tr("New CCD Name"), this);
    NewCCDNameGrp->setObjectName(QStringLiteral("NewCCDNameGrp"));
    auto *name = new QVBoxLayout(NewCCDNameGrp);
    NameInfoLabel = NamedLabel(NewCCDNameGrp, "NameInfoLabel",
                               tr("&Enter a name to uniquely identify the new CCD:"));
    NewNameEdit = NamedEdit(NewCCDNameGrp, "NewNameEdit", tr("My CCD"));
    NameInfoLabel->setBuddy(NewNameEdit);
    name->addWidget(NameInfoLabel);
    name->addWidget(NewNameEdit);
    layout->addWidget(NewCCDNameGrp);

    CCDPedigreeGrp = new QGroupBox(tr("CCD Pedigree"), this);
    CCDPedigreeGrp->setObjectName(QStringLiteral("CCDPedigreeGrp"));
    auto *pedigree = new QVBoxLayout(CCDPedigreeGrp);
    TemplateRadio =
        new QRadioButton(tr("&Base the new CCD on an existing definition:"), CCDPedigreeGrp);
    TemplateRadio->setObjectName(QStringLiteral("TemplateRadio"));
    TemplateRadio->setChecked(true);
    CCDCombo = new QComboBox(CCDPedigreeGrp);
    CCDCombo->setObjectName(QStringLiteral("CCDCombo"));
    BlankRadio =
        new QRadioButton(tr("&Create the new CCD with no default parameters"), CCDPedigreeGrp);
    BlankRadio->setObjectName(QStringLiteral("BlankRadio"));
    pedigree->addWidget(TemplateRadio);
    auto *indented = new QHBoxLayout;
    indented->addSpacing(20);
    indented->addWidget(CCDCombo, 1);
    pedigree->addLayout(indented);
    pedigree->addWidget(BlankRadio);
    layout->addWidget(CCDPedigreeGrp);

    auto *buttons = new QHBoxLayout;
    OKBtn = NamedButton(this, "OKBtn", tr("OK"));
    OKBtn->setDefault(true);
    CancelBtn = NamedButton(this, "CancelBtn", tr("Cancel"));
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    setTabOrder(NewNameEdit, TemplateRadio);
    setTabOrder(TemplateRadio, CCDCombo);
    setTabOrder(CCDCombo, BlankRadio);
    setTabOrder(BlankRadio, OKBtn);
    setTabOrder(OKBtn, CancelBtn);

    connect(OKBtn, &QPushButton::clicked, this, &TNewCCDForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TNewCCDForm::CancelBtnClick);
}

void TNewCCDForm::FillCCDCombo() {
    TCCDListInterface *list = TheConfig->GetCCDList();
    CCDCombo->clear();
    for (int32_t i = 0; i < list->GetCount(); ++i)
        CCDCombo->addItem(ToQ(list->GetItem(i)->GetName()));
    CCDCombo->setCurrentIndex(list->IndexOf(TheConfig->GetActiveCCD()));
}

void TNewCCDForm::OKBtnClick() {
    const bool created = RunHandler(this, [this] {
        const std::string name = TrimBlanks(ToStd(NewNameEdit->text()));
        // Blank names, and names the registry cannot hold as one key, are refused here.
        CheckCCDName(name);
        TCCDListInterface *list = TheConfig->GetCCDList();
        if (list->IndexOf(name) >= 0)
            throw EBrantisConfig(ToStd(tr("A CCD of that name already exists.")));
        // The template is taken before the list grows; with none selected the new CCD
        // starts blank.
        const TCCDInterface *source = nullptr;
        if (TemplateRadio->isChecked() && CCDCombo->currentIndex() >= 0)
            source = list->GetItem(CCDCombo->currentIndex());
        CreatedIndex = list->Add(name);
        list->GetItem(CreatedIndex)->Assign(source);
    });
    if (created)
        accept();
    else
        FocusAndSelect(NewNameEdit);
}

void TNewCCDForm::CancelBtnClick() {
    reject();
}

void TNewCCDForm::reject() {
    // Esc and the title bar's close button cancel as the Cancel button does.
    CreatedIndex = -1;
    QDialog::reject();
}
