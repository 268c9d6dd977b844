// TEditCCDForm, the modal dialog that edits one CCD definition.
#include "BrantisConfigEditFm.h"

#include "BrantisConfigExceptions.h"
#include "BrantisConfigInterfaces.h"
#include "BrantisConfigMessages.h"
#include "BrantisConfigUtils.h"
#include "BrantisConfigWidgets.h"
#include "UnitUtils.h"

#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Every count and size goes to the controller as an unsigned 16-bit value.
constexpr int64_t MaxWord = 65535;

enum class TFieldKind { WholeNumber, Duration };

QLineEdit *FieldRow(QGroupBox *group, QGridLayout *grid, const char *labelName,
                    const QString &caption, const char *editName) {
    const int line = grid->rowCount();
    QLabel *label = NamedLabel(group, labelName, caption);
    QLineEdit *edit = NamedEdit(group, editName, QStringLiteral("0"));
    label->setBuddy(edit);
    grid->addWidget(label, line, 0);
    grid->addWidget(edit, line, 1);
    return edit;
}

QGroupBox *Group(QWidget *parent, const char *name, const QString &caption) {
    auto *group = new QGroupBox(caption, parent);
    group->setObjectName(QString::fromLatin1(name));
    return group;
}

QCheckBox *Check(QWidget *parent, const char *name, const QString &caption) {
    auto *check = new QCheckBox(caption, parent);
    check->setObjectName(QString::fromLatin1(name));
    return check;
}

} // namespace

TEditCCDForm::TEditCCDForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("EditCCDForm"));
    setWindowTitle(tr("Edit CCD Properties"));
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *heading = new QHBoxLayout;
    CameraLogo = Logo(this, "CameraLogo", "CameraHead");
    CCDNameLabel = BoldLabel(this, "CCDNameLabel", tr("CCD Name"));
    QFont large = CCDNameLabel->font();
    large.setPointSizeF(large.pointSizeF() * 1.5);
    CCDNameLabel->setFont(large);
    heading->addWidget(CameraLogo);
    heading->addWidget(CCDNameLabel, 1);
    layout->addLayout(heading);
    layout->addWidget(Bevel(this, "Bevel3", false));

    auto *caution = new QFrame(this);
    caution->setObjectName(QStringLiteral("CautionShape"));
    caution->setStyleSheet(QStringLiteral("QFrame#CautionShape { border: 2px solid %1; }")
                               .arg(palette().color(QPalette::Active, QPalette::Highlight).name()));
    auto *cautionLayout = new QVBoxLayout(caution);
    cautionLayout->addWidget(BoldLabel(caution, "CautionTitleLabel", tr("Caution:")));
    cautionLayout->addWidget(WrappedLabel(
        caution, "CautionInfoLabel",
        tr("Do not change these parameters unless Tessaly customer service instructs you to. "
           "Incorrect values may prevent the camera from operating.")));
    layout->addWidget(caution);

    auto *groups = new QGridLayout;
    QGroupBox *geometry = Group(this, "GeomGrp", tr("CCD Geometry"));
    auto *geometryGrid = new QGridLayout(geometry);
    ColsEdit = FieldRow(geometry, geometryGrid, "ColsLabel", tr("&Columns:"), "ColsEdit");
    RowsEdit = FieldRow(geometry, geometryGrid, "RowsLabel", tr("&Rows:"), "RowsEdit");
    PreScanEdit = FieldRow(geometry, geometryGrid, "PreScanLabel", tr("Pr&e-Scan:"), "PreScanEdit");
    PostScanEdit =
        FieldRow(geometry, geometryGrid, "PostScanLabel", tr("P&ost-Scan:"), "PostScanEdit");

    QGroupBox *clocking = Group(this, "ClockGrp", tr("Clocking"));
    auto *clockingGrid = new QGridLayout(clocking);
    ParallelDelayEdit = FieldRow(clocking, clockingGrid, "ParallelDelayLabel",
                                 tr("Parallel &Delay:"), "ParallelDelayEdit");
    ParallelStatesEdit = FieldRow(clocking, clockingGrid, "ParallelStatesLabel",
                                  tr("Parallel &States:"), "ParallelStatesEdit");
    clockingGrid->setRowStretch(clockingGrid->rowCount(), 1);

    QGroupBox *features = Group(this, "FeatureGrp", tr("Features"));
    auto *featureLayout = new QVBoxLayout(features);
    MPPClockingCheck = Check(features, "MPPClockingCheck", tr("&MPP Clocking"));
    MPPExposureCheck = Check(features, "MPPExposureCheck", tr("MPP E&xposure"));
    FrameTransferCheck = Check(features, "FrameTransferCheck", tr("Frame &Transfer"));
    for (QCheckBox *check : {MPPClockingCheck, MPPExposureCheck, FrameTransferCheck})
        featureLayout->addWidget(check);

    QGroupBox *other = Group(this, "OtherGrp", tr("Other Properties"));
    auto *otherGrid = new QGridLayout(other);
    PreflashDelayEdit = FieldRow(other, otherGrid, "PreflashDelayLabel", tr("Pre&flash Delay:"),
                                 "PreflashDelayEdit");
    ClearCountEdit =
        FieldRow(other, otherGrid, "ClearCountLabel", tr("C&lear Count:"), "ClearCountEdit");

    otherGrid->setRowStretch(otherGrid->rowCount(), 1);
    featureLayout->addStretch(1);

    groups->addWidget(geometry, 0, 0);
    groups->addWidget(clocking, 0, 1);
    groups->addWidget(features, 1, 0);
    groups->addWidget(other, 1, 1);
    layout->addLayout(groups);
    layout->addWidget(Bevel(this, "Bevel5", false));

    auto *buttons = new QHBoxLayout;
    OKBtn = NamedButton(this, "OKBtn", tr("OK"));
    OKBtn->setDefault(true);
    CancelBtn = NamedButton(this, "CancelBtn", tr("Cancel"));
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    const QWidget *order[] = {OKBtn,
                              CancelBtn,
                              ColsEdit,
                              RowsEdit,
                              PreScanEdit,
                              PostScanEdit,
                              ParallelDelayEdit,
                              ParallelStatesEdit,
                              MPPClockingCheck,
                              MPPExposureCheck,
                              FrameTransferCheck,
                              PreflashDelayEdit,
                              ClearCountEdit};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(const_cast<QWidget *>(order[i - 1]), const_cast<QWidget *>(order[i]));

    connect(OKBtn, &QPushButton::clicked, this, &TEditCCDForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TEditCCDForm::CancelBtnClick);
}

void TEditCCDForm::LoadCCD(const std::string &name) {
    TCCDListInterface *list = TheConfig->GetCCDList();
    EditedIndex = list->IndexOf(name);
    if (EditedIndex < 0)
        return;
    CCDNameLabel->setText(ToQ(name));
    const TCCDInterface *ccd = list->GetItem(EditedIndex);
    ColsEdit->setText(QString::number(ccd->GetSerialSize()));
    RowsEdit->setText(QString::number(ccd->GetParallelSize()));
    PreScanEdit->setText(QString::number(ccd->GetPreScan()));
    PostScanEdit->setText(QString::number(ccd->GetPostScan()));
    ParallelDelayEdit->setText(
        ToQ(FormatDuration(UnitSet(tuMicroseconds), ccd->GetParallelDelay())));
    ParallelStatesEdit->setText(QString::number(ccd->GetParallelStates()));
    PreflashDelayEdit->setText(
        ToQ(FormatDuration(UnitSet(tuMilliseconds), int64_t{ccd->GetPreflashDelay()} * 1000)));
    ClearCountEdit->setText(QString::number(ccd->GetClearCount()));
    MPPClockingCheck->setChecked(ccd->GetMPPClocking());
    MPPExposureCheck->setChecked(ccd->GetMPPExposure());
    FrameTransferCheck->setChecked(ccd->GetFrameTransfer());
}

void TEditCCDForm::StoreCCD() {
    struct Field {
        QLineEdit *edit;
        TFieldKind kind;
        int64_t max; // counts, or microseconds for the durations
        QString invalid;
    };
    const Field fields[] = {
        {ColsEdit, TFieldKind::WholeNumber, MaxWord, tr("Invalid number of columns.")},
        {RowsEdit, TFieldKind::WholeNumber, MaxWord, tr("Invalid number of rows.")},
        {PreScanEdit, TFieldKind::WholeNumber, MaxWord, tr("Invalid number of pre-scan columns.")},
        {PostScanEdit, TFieldKind::WholeNumber, MaxWord,
         tr("Invalid number of post-scan columns.")},
        {ParallelDelayEdit, TFieldKind::Duration, MaxWord, tr("Invalid parallel delay.")},
        {ParallelStatesEdit, TFieldKind::WholeNumber, MaxWord,
         tr("Invalid number of parallel states.")},
        {PreflashDelayEdit, TFieldKind::Duration, MaxWord * 1000, tr("Invalid preflash delay.")},
        {ClearCountEdit, TFieldKind::WholeNumber, MaxWord, tr("Invalid clear count.")},
    };
    int64_t values[std::size(fields)];
    for (size_t i = 0; i < std::size(fields); ++i) {
        const Field &field = fields[i];
        values[i] = ReadEdit(field.edit, [&field] {
            const std::string text = ToStd(field.edit->text());
            const int64_t value =
                field.kind == TFieldKind::WholeNumber ? StrToInt(text) : StrToDuration(text);
            if (value < 0 || value > field.max)
                throw EBrantisConfig(ToStd(field.invalid));
            return value;
        });
    }
    if (EditedIndex < 0)
        return;
    TCCDInterface *ccd = TheConfig->GetCCDList()->GetItem(EditedIndex);
    ccd->SetSerialSize(static_cast<int32_t>(values[0]));
    ccd->SetParallelSize(static_cast<int32_t>(values[1]));
    ccd->SetPreScan(static_cast<int32_t>(values[2]));
    ccd->SetPostScan(static_cast<int32_t>(values[3]));
    ccd->SetParallelDelay(static_cast<int32_t>(values[4])); // microseconds
    ccd->SetParallelStates(static_cast<int32_t>(values[5]));
    ccd->SetPreflashDelay(static_cast<int32_t>(NearestMilliseconds(values[6])));
    ccd->SetClearCount(static_cast<int32_t>(values[7]));
    ccd->SetMPPClocking(MPPClockingCheck->isChecked());
    ccd->SetMPPExposure(MPPExposureCheck->isChecked());
    ccd->SetFrameTransfer(FrameTransferCheck->isChecked());
}

void TEditCCDForm::OKBtnClick() {
    if (RunHandler(this, [this] { StoreCCD(); }))
        accept();
}

void TEditCCDForm::CancelBtnClick() {
    reject();
}
