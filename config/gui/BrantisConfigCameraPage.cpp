// TCameraPage, the page "Configure Camera" of the main window.
#include "BrantisConfigCameraPage.h"

#include "BrantisConfigCaptions.h"
#include "BrantisConfigWidgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The CCD's values stand in three columns: geometry (the first four fields), clocking and
// clearing (the next four), features (the rest).
constexpr size_t SecondValueColumn = 4;
constexpr size_t ThirdValueColumn = 8;
// The delays stand in two columns: the shutter's (the first two), the preamplifier's.
constexpr size_t SecondDelayColumn = 2;

// Converts a text of the field and delay tables, which is UTF-8. Unlike the page's own captions,
// these texts do not pass through tr.
QString Text(const char *text) {
    return QString::fromUtf8(text);
}
} // namespace

// Both value labels and delay edits are made by walking their tables, and each is stored under its
// table position i. ValueLabel and DelayEdit later find them through IndexOf, so the two
// numberings must agree. The CCD list and the converter list are left empty here.
TCameraPage::TCameraPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CameraPage"));
    auto *layout = new QVBoxLayout(this);

    CCDGrp = new QGroupBox(tr(CAPTION_CCD_GROUP), this);
    CCDGrp->setObjectName(QStringLiteral("CCDGrp"));
    auto *head = new QVBoxLayout(CCDGrp);
    auto *intro = new QHBoxLayout;
    CameraLogo = Logo(CCDGrp, "CameraLogo", "CameraHead");
    CCDInfoLabel = WrappedLabel(CCDGrp, "CCDInfoLabel", tr(CAPTION_CCD_INFO));
    intro->addWidget(CameraLogo, 0, Qt::AlignTop);
    intro->addWidget(CCDInfoLabel, 1);
    head->addLayout(intro);

    auto *choice = new QHBoxLayout;
    CCDCombo = new QComboBox(CCDGrp);
    CCDCombo->setObjectName(QStringLiteral("CCDCombo"));
    // Keeps room for about 16 characters even while the list is empty or holds only short names.
    CCDCombo->setMinimumContentsLength(16);
    EditBtn = NamedButton(CCDGrp, "EditBtn", tr(CAPTION_EDIT));
    NewCCDBtn = NamedButton(CCDGrp, "NewCCDBtn", tr(CAPTION_NEW_CCD));
    choice->addWidget(CCDCombo, 1);
    choice->addWidget(EditBtn);
    choice->addWidget(NewCCDBtn);
    head->addLayout(choice);

    auto *values = new QHBoxLayout;
    QGridLayout *column = nullptr;
    int line = 0;
    for (size_t i = 0; i < CCDFieldCount; ++i) {
        const TCCDField &field = CCDFields()[i];
        if (i == 0 || i == SecondValueColumn || i == ThirdValueColumn) {
            if (i != 0)
                values->addWidget(
                    Bevel(CCDGrp, i == SecondValueColumn ? "Bevel1" : "Bevel2", true));
            column = new QGridLayout;
            column->setColumnStretch(1, 1);
            column->setRowStretch(4, 1); // the short third column keeps to the top
            values->addLayout(column, 1);
            line = 0;
        }
        const std::string name = field.ControlName;
        // The joined name is a temporary that ends with the statement, so its c_str() pointer is
        // good only during the call.
        QLabel *caption = NamedLabel(CCDGrp, (name + "Label").c_str(), Text(field.Caption));
        QLabel *value = NamedLabel(CCDGrp, (name + "ValueLabel").c_str(), Text(field.DesignText));
        // The access letters only mark the captions; a value takes no input.
        caption->setBuddy(value);
        ValueLabels[i] = value;
        column->addWidget(caption, line, 0);
        column->addWidget(value, line, 1);
        ++line;
    }
    head->addLayout(values);
    layout->addWidget(CCDGrp);

    CameraGrp = new QGroupBox(tr(CAPTION_CAMERA_GROUP), this);
    CameraGrp->setObjectName(QStringLiteral("CameraGrp"));
    auto *unit = new QVBoxLayout(CameraGrp);
    auto *unitIntro = new QHBoxLayout;
    CEULogo = Logo(CameraGrp, "CEULogo", "ElectronicsUnit");
    ADCInfoLabel = NamedLabel(CameraGrp, "ADCInfoLabel", tr(CAPTION_ADC_INFO));
    auto *converter = new QVBoxLayout;
    ADCCombo = new QComboBox(CameraGrp);
    ADCCombo->setObjectName(QStringLiteral("ADCCombo"));
    converter->addWidget(ADCInfoLabel);
    // Left alignment keeps the list at its own width instead of stretching it across the group
    // box.
    converter->addWidget(ADCCombo, 0, Qt::AlignLeft);
    unitIntro->addWidget(CEULogo, 0, Qt::AlignTop);
    unitIntro->addLayout(converter, 1);
    unit->addLayout(unitIntro);

    auto *delays = new QHBoxLayout;
    // The grids have no parent yet; the addLayout calls after the loop hand them over to the group
    // box's layout.
    QGridLayout *columns[] = {new QGridLayout, new QGridLayout};
    for (size_t i = 0; i < ElectronicsDelayCount; ++i) {
        const TElectronicsDelay &delay = ElectronicsDelays()[i];
        // The first two delays go to the left grid, later ones to the right, and the remainder
        // gives the row: delay 3 stands right on row 1. This has room for four delays, since index
        // 4 would share row 0 on the right with delay 2.
        QGridLayout *grid = columns[i < SecondDelayColumn ? 0 : 1];
        const int row = static_cast<int>(i % SecondDelayColumn);
        QLabel *label = NamedLabel(CameraGrp, delay.LabelName, Text(delay.Caption));
        QLineEdit *edit = NamedEdit(CameraGrp, delay.EditName, QStringLiteral("0"));
        // Here the buddy is an edit, so the caption's access key moves the focus into it.
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        DelayEdits[i] = edit;
    }
    delays->addLayout(columns[0], 1);
    delays->addWidget(Bevel(CameraGrp, "Bevel3", true));
    delays->addLayout(columns[1], 1);
    unit->addLayout(delays);
    layout->addWidget(CameraGrp);
    layout->addStretch(1);
}

// The array access checks no bounds, so the field must be one whose IndexOf lies below
// CCDFieldCount.
QLabel *TCameraPage::ValueLabel(const TCCDField &field) const {
    return ValueLabels[static_cast<size_t>(IndexOf(field))];
}

QLineEdit *TCameraPage::DelayEdit(const TElectronicsDelay &delay) const {
    return DelayEdits[static_cast<size_t>(IndexOf(delay))];
}
