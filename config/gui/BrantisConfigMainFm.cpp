// TConfigForm, the configuration program's main window.
#include "BrantisConfigMainFm.h"

#include "BrantisConfigCCD.h"
#include "BrantisConfigEditFm.h"
#include "BrantisConfigExceptions.h"
#include "BrantisConfigMessages.h"
#include "BrantisConfigNewCCDFm.h"
#include "BrantisConfigWidgets.h"
#include "UnitUtils.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdint>
#include <limits>

namespace {

// The registry key of the whole configuration, below the current user's root.
const char *const ConfigurationKey = "\\Software\\Corvane\\Brantis Configuration";

// The twelve valid card addresses as AddressCombo lists them; the text is read back as
// hexadecimal when method 2 runs.
const char *const CardAddressTexts[] = {"0x0220", "0x0230", "0x0240", "0x0250", "0x0260", "0x0280",
                                        "0x0290", "0x02A0", "0x0320", "0x0330", "0x0340", "0x0350"};

// Greatest delay the configuration keeps, in milliseconds: three are sent to the controller
// as 16-bit values, the preamplifier off delay is a host-side wait.
constexpr int64_t MaxShortDelay = 65535;
constexpr int64_t MaxPreampOffDelay = std::numeric_limits<int32_t>::max();

QString YesNo(bool value) {
    return value ? QCoreApplication::translate("TConfigForm", "Yes")
                 : QCoreApplication::translate("TConfigForm", "No");
}

QString Milliseconds(int32_t milliseconds) {
    return ToQ(FormatDuration(UnitSet(tuMilliseconds), int64_t{milliseconds} * 1000));
}

} // namespace

TConfigForm::TConfigForm(std::unique_ptr<TBrantisConfigInterface> config,
                         std::function<bool()> cardPortsReachable, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      CardPortsReachable(std::move(cardPortsReachable)) {
    setObjectName(QStringLiteral("ConfigForm"));
    setWindowTitle(tr("Brantis Camera Configuration"));

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto *addressPage = new QWidget;
    addressPage->setObjectName(QStringLiteral("AddressPage"));
    auto *cameraPage = new QWidget;
    cameraPage->setObjectName(QStringLiteral("CameraPage"));
    BuildAddressPage(addressPage);
    BuildCameraPage(cameraPage);
    PageControl->addTab(addressPage, tr("Configure Address"));
    PageControl->addTab(cameraPage, tr("Configure Camera"));
    PageControl->setCurrentIndex(0);
    layout->addWidget(PageControl);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("ButtonPanel"));
    BuildButtonPanel(panel);
    layout->addWidget(panel);
    SetTabOrder();

    FormCreate(std::move(config));
    // The dialogs exist once, created after the window's own creation, and are reused.
    NewCCDFormDialog = new TNewCCDForm(this);
    EditCCDFormDialog = new TEditCCDForm(this);
}

TConfigForm::~TConfigForm() {
    if (TheConfig == Config.get())
        TheConfig = nullptr;
}

void TConfigForm::BuildAddressPage(QWidget *page) {
    auto *layout = new QVBoxLayout(page);

    auto *intro = new QHBoxLayout;
    PellixLogo = Logo(page, "PellixLogo", "PellixCard");
    AddressInfoLabel =
        WrappedLabel(page, "AddressInfoLabel",
                     tr("The Pellix interface card must be configured to operate at a certain port "
                        "address. Use one of the methods below to specify the card's address."));
    intro->addWidget(PellixLogo, 0, Qt::AlignTop);
    intro->addWidget(AddressInfoLabel, 1);
    layout->addLayout(intro);

    AddressShape = new QFrame(page);
    AddressShape->setObjectName(QStringLiteral("AddressShape"));
    const QPalette colours = palette();
    AddressShape->setStyleSheet(
        QStringLiteral("QFrame#AddressShape { border: 2px solid %1; background: %2; }")
            .arg(colours.color(QPalette::Active, QPalette::Highlight).name(),
                 colours.color(QPalette::Button).name()));
    auto *shape = new QHBoxLayout(AddressShape);
    auto *warning = new QVBoxLayout;
    AddressWarnTitleLabel = BoldLabel(AddressShape, "AddressWarnTitleLabel", tr("Important:"));
    AddressWarnLabel = WrappedLabel(AddressShape, "AddressWarnLabel",
                                    tr("The Pellix interface card must be in auto-address mode."));
    warning->addWidget(AddressWarnTitleLabel);
    warning->addWidget(AddressWarnLabel);
    shape->addLayout(warning, 1);
    AutoTestBtn = NamedButton(AddressShape, "AutoTestBtn", tr("&Test Auto Address Mode"));
    shape->addWidget(AutoTestBtn, 0, Qt::AlignVCenter);
    layout->addWidget(AddressShape);

    Method1Grp = new QGroupBox(tr("Method 1: Full Auto-Addressing (Recommended)"), page);
    Method1Grp->setObjectName(QStringLiteral("Method1Grp"));
    auto *method1 = new QHBoxLayout(Method1Grp);
    Method1InfoLabel =
        WrappedLabel(Method1Grp, "Method1InfoLabel",
                     tr("This method will fix the card's port address at its current auto-address "
                        "location. Press the Set Address button."));
    Method1SetBtn = NamedButton(Method1Grp, "Method1SetBtn", tr("&Set Address"));
    method1->addWidget(Method1InfoLabel, 1);
    method1->addWidget(Method1SetBtn, 0, Qt::AlignBottom);
    layout->addWidget(Method1Grp);

    Method2Grp = new QGroupBox(tr("Method 2: Manual Addressing"), page);
    Method2Grp->setObjectName(QStringLiteral("Method2Grp"));
    auto *method2 = new QGridLayout(Method2Grp);
    Method2InfoLabel = WrappedLabel(
        Method2Grp, "Method2InfoLabel",
        tr("This method will fix the card's port address at the selected location. Choose "
           "an address from the list and press the Set Address button."));
    AddressCombo = new QComboBox(Method2Grp);
    AddressCombo->setObjectName(QStringLiteral("AddressCombo"));
    Method2SetBtn = NamedButton(Method2Grp, "Method2SetBtn", tr("Set &Address"));
    method2->addWidget(Method2InfoLabel, 0, 0, 1, 3);
    method2->addWidget(AddressCombo, 1, 0);
    method2->setColumnStretch(1, 1);
    method2->addWidget(Method2SetBtn, 1, 2);
    layout->addWidget(Method2Grp);

    AddressLabel = NamedLabel(page, "AddressLabel", QString());
    layout->addWidget(AddressLabel);
    layout->addStretch(1);

    connect(AutoTestBtn, &QPushButton::clicked, this, &TConfigForm::AutoTestBtnClick);
    connect(Method1SetBtn, &QPushButton::clicked, this, &TConfigForm::Method1SetBtnClick);
    connect(Method2SetBtn, &QPushButton::clicked, this, &TConfigForm::Method2SetBtnClick);
}

void TConfigForm::BuildCameraPage(QWidget *page) {
    auto *layout = new QVBoxLayout(page);

    CCDGrp = new QGroupBox(tr("Camera Head"), page);
    CCDGrp->setObjectName(QStringLiteral("CCDGrp"));
    auto *head = new QVBoxLayout(CCDGrp);
    auto *intro = new QHBoxLayout;
    CameraLogo = Logo(CCDGrp, "CameraLogo", "CameraHead");
    CCDInfoLabel = WrappedLabel(CCDGrp, "CCDInfoLabel",
                                tr("Select the CCD installed in the camera head or press New "
                                   "CCD Definition to create a new CCD type."));
    intro->addWidget(CameraLogo, 0, Qt::AlignTop);
    intro->addWidget(CCDInfoLabel, 1);
    head->addLayout(intro);

    auto *choice = new QHBoxLayout;
    CCDCombo = new QComboBox(CCDGrp);
    CCDCombo->setObjectName(QStringLiteral("CCDCombo"));
    CCDCombo->setMinimumContentsLength(16);
    EditBtn = NamedButton(CCDGrp, "EditBtn", tr("Edit..."));
    NewCCDBtn = NamedButton(CCDGrp, "NewCCDBtn", tr("&New CCD Definition..."));
    choice->addWidget(CCDCombo, 1);
    choice->addWidget(EditBtn);
    choice->addWidget(NewCCDBtn);
    head->addLayout(choice);

    // Three columns of caption and value: geometry, clocking and clearing, features.
    struct ValueRow {
        const char *captionName;
        const char *valueName;
        QString text;
        QString designText;
        QLabel **value;
    };
    const ValueRow rows[] = {
        {"ColsLabel", "ColsValueLabel", tr("&Columns:"), QStringLiteral("0000"), &ColsValueLabel},
        {"RowsLabel", "RowsValueLabel", tr("&Rows:"), QStringLiteral("0000"), &RowsValueLabel},
        {"PreScanLabel", "PreScanValueLabel", tr("Pr&e-Scan:"), QStringLiteral("0000"),
         &PreScanValueLabel},
        {"PostScanLabel", "PostScanValueLabel", tr("P&ost-Scan:"), QStringLiteral("0000"),
         &PostScanValueLabel},
        {"ParallelDelayLabel", "ParallelDelayValueLabel", tr("Parallel &Delay:"),
         QStringLiteral("000 us"), &ParallelDelayValueLabel},
        {"ParallelStatesLabel", "ParallelStatesValueLabel", tr("Parallel &States:"),
         QStringLiteral("0000"), &ParallelStatesValueLabel},
        {"PreflashDelayLabel", "PreflashDelayValueLabel", tr("Pre&flash Delay:"),
         QStringLiteral("00 ms"), &PreflashDelayValueLabel},
        {"ClearCountLabel", "ClearCountValueLabel", tr("C&lear Count:"), QStringLiteral("0000"),
         &ClearCountValueLabel},
        {"MPPClockingLabel", "MPPClockingValueLabel", tr("MPP Clocking:"), tr("No"),
         &MPPClockingValueLabel},
        {"MPPExposureLabel", "MPPExposureValueLabel", tr("MPP Exposure:"), tr("No"),
         &MPPExposureValueLabel},
        {"FrameTransferLabel", "FrameTransferValueLabel", tr("Frame Transfer:"), tr("No"),
         &FrameTransferValueLabel},
    };
    auto *values = new QHBoxLayout;
    QGridLayout *column = nullptr;
    int line = 0;
    for (int i = 0; i < int(std::size(rows)); ++i) {
        if (i == 0 || i == 4 || i == 8) {
            if (i != 0)
                values->addWidget(Bevel(CCDGrp, i == 4 ? "Bevel1" : "Bevel2", true));
            column = new QGridLayout;
            column->setColumnStretch(1, 1);
            column->setRowStretch(4, 1); // the short third column keeps to the top
            values->addLayout(column, 1);
            line = 0;
        }
        QLabel *caption = NamedLabel(CCDGrp, rows[i].captionName, rows[i].text);
        QLabel *value = NamedLabel(CCDGrp, rows[i].valueName, rows[i].designText);
        // The access letters only mark the captions; a value takes no input.
        caption->setBuddy(value);
        *rows[i].value = value;
        column->addWidget(caption, line, 0);
        column->addWidget(value, line, 1);
        ++line;
    }
    head->addLayout(values);
    layout->addWidget(CCDGrp);

    CameraGrp = new QGroupBox(tr("Camera Electronics Unit"), page);
    CameraGrp->setObjectName(QStringLiteral("CameraGrp"));
    auto *unit = new QVBoxLayout(CameraGrp);
    auto *unitIntro = new QHBoxLayout;
    CEULogo = Logo(CameraGrp, "CEULogo", "ElectronicsUnit");
    ADCInfoLabel = NamedLabel(CameraGrp, "ADCInfoLabel",
                              tr("Select the appropriate ADC speed and resolution from the list."));
    auto *converter = new QVBoxLayout;
    ADCCombo = new QComboBox(CameraGrp);
    ADCCombo->setObjectName(QStringLiteral("ADCCombo"));
    converter->addWidget(ADCInfoLabel);
    converter->addWidget(ADCCombo, 0, Qt::AlignLeft);
    unitIntro->addWidget(CEULogo, 0, Qt::AlignTop);
    unitIntro->addLayout(converter, 1);
    unit->addLayout(unitIntro);

    auto *delays = new QHBoxLayout;
    auto delayRow = [this](QGridLayout *grid, int line, const char *labelName, const QString &text,
                           const char *editName) {
        QLabel *label = NamedLabel(CameraGrp, labelName, text);
        QLineEdit *edit = NamedEdit(CameraGrp, editName, QStringLiteral("0"));
        label->setBuddy(edit);
        grid->addWidget(label, line, 0);
        grid->addWidget(edit, line, 1);
        return edit;
    };
    auto *shutter = new QGridLayout;
    ShutterOpenDelayEdit = delayRow(shutter, 0, "ShutterOpenDelayLabel", tr("S&hutter Open Delay:"),
                                    "ShutterOpenDelayEdit");
    ShutterCloseDelayEdit = delayRow(shutter, 1, "ShutterCloseDelayLabel",
                                     tr("Sh&utter Close Delay:"), "ShutterCloseDelayEdit");
    auto *preamp = new QGridLayout;
    PreampOnDelayEdit =
        delayRow(preamp, 0, "PreampOnLabel", tr("Prea&mp. On Delay:"), "PreampOnDelayEdit");
    PreampOffDelayEdit =
        delayRow(preamp, 1, "PreampOffLabel", tr("&Preamp. Off Delay:"), "PreampOffDelayEdit");
    delays->addLayout(shutter, 1);
    delays->addWidget(Bevel(CameraGrp, "Bevel3", true));
    delays->addLayout(preamp, 1);
    unit->addLayout(delays);
    layout->addWidget(CameraGrp);
    layout->addStretch(1);

    connect(CCDCombo, &QComboBox::activated, this, &TConfigForm::CCDComboChange);
    connect(ADCCombo, &QComboBox::activated, this, &TConfigForm::ADCComboChange);
    connect(EditBtn, &QPushButton::clicked, this, &TConfigForm::EditBtnClick);
    connect(NewCCDBtn, &QPushButton::clicked, this, &TConfigForm::NewCCDBtnClick);
}

void TConfigForm::BuildButtonPanel(QWidget *panel) {
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *notices = new QVBoxLayout;
    QLabel *notice =
        NamedLabel(panel, "Label1",
                   tr("Saved settings take effect when the camera driver is next initialised."));
    QLabel *title = BoldLabel(panel, "Label2", tr("Brantis Camera Configuration"));
    for (QLabel *label : {notice, title}) {
        // Grey, set apart from the controls, yet not so pale that it reads as disabled.
        QPalette grey = label->palette();
        grey.setColor(QPalette::WindowText,
                      ReadableGrey(grey.color(QPalette::WindowText), grey.color(QPalette::Window)));
        label->setPalette(grey);
        notices->addWidget(label);
    }
    layout->addLayout(notices, 1);
    OKBtn = NamedButton(panel, "OKBtn", tr("OK"));
    OKBtn->setDefault(true);
    CancelBtn = NamedButton(panel, "CancelBtn", tr("Cancel"));
    layout->addWidget(OKBtn, 0, Qt::AlignBottom);
    layout->addWidget(CancelBtn, 0, Qt::AlignBottom);

    connect(OKBtn, &QPushButton::clicked, this, &TConfigForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TConfigForm::CancelBtnClick);
}

void TConfigForm::SetTabOrder() {
    const QWidget *order[] = {PageControl,
                              AutoTestBtn,
                              Method1SetBtn,
                              AddressCombo,
                              Method2SetBtn,
                              CCDCombo,
                              EditBtn,
                              NewCCDBtn,
                              ADCCombo,
                              ShutterOpenDelayEdit,
                              ShutterCloseDelayEdit,
                              PreampOnDelayEdit,
                              PreampOffDelayEdit,
                              OKBtn,
                              CancelBtn};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(const_cast<QWidget *>(order[i - 1]), const_cast<QWidget *>(order[i]));
}

void TConfigForm::FormCreate(std::unique_ptr<TBrantisConfigInterface> config) {
    Config = std::move(config);
    TheConfig = Config.get();
    TheConfig->SetKey(ConfigurationKey);
    TheConfig->LoadFromRegistry();
    FillAddressCombo();
    FillADCCombo();
    FillCCDCombo();
    ShowCCDValues();
    ShowElectronicsValues();
}

void TConfigForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (ShownOnce)
        return;
    ShownOnce = true;
    // Once the window is on screen, so that the warning stands in front of it.
    QTimer::singleShot(0, this, &TConfigForm::FormShow);
}

void TConfigForm::FormShow() {
    if (const std::string problem = TheConfig->GetLoadProblem(); !problem.empty())
        ShowMessage(this, TMessageKind::Warning,
                    tr("%1\nThe window shows the default configuration.").arg(ToQ(problem)));
    if (!CardPortsReachable || CardPortsReachable())
        return;
    ShowMessage(this, TMessageKind::Warning,
                tr("This program cannot reach the Pellix card's I/O ports (0x200 to 0x3FF): "
                   "it is not privileged to access them.\nThe card will not be found. Run the "
                   "program as root, or with the CAP_SYS_RAWIO capability, to test the card or "
                   "set its address."));
}

void TConfigForm::FillAddressCombo() {
    AddressCombo->clear();
    for (const char *address : CardAddressTexts)
        AddressCombo->addItem(QString::fromLatin1(address));
    AddressCombo->setCurrentIndex(0);
}

void TConfigForm::FillADCCombo() {
    ADCCombo->clear();
    ADCCombo->addItems({tr("40 kHz, 16 bits per pixel"), tr("50 kHz, 14 bits per pixel"),
                        tr("200 kHz, 12 bits per pixel"), tr("200 kHz, 14 bits per pixel"),
                        tr("200 kHz, 16 bits per pixel"), tr("500 kHz, 12 bits per pixel")});
    ADCCombo->setCurrentIndex(0);
}

void TConfigForm::FillCCDCombo() {
    TCCDListInterface *list = TheConfig->GetCCDList();
    CCDCombo->clear();
    for (int32_t i = 0; i < list->GetCount(); ++i)
        CCDCombo->addItem(ToQ(list->GetItem(i)->GetName()));
    CCDCombo->setCurrentIndex(list->IndexOf(TheConfig->GetActiveCCD()));
}

void TConfigForm::ShowCCDValues() {
    const int index = CCDCombo->currentIndex();
    if (index < 0)
        return;
    const TCCDInterface *ccd = TheConfig->GetCCDList()->GetItem(index);
    ColsValueLabel->setText(QString::number(ccd->GetSerialSize()));
    RowsValueLabel->setText(QString::number(ccd->GetParallelSize()));
    PreScanValueLabel->setText(QString::number(ccd->GetPreScan()));
    PostScanValueLabel->setText(QString::number(ccd->GetPostScan()));
    ParallelDelayValueLabel->setText(
        ToQ(FormatDuration(UnitSet(tuMicroseconds), ccd->GetParallelDelay())));
    ParallelStatesValueLabel->setText(QString::number(ccd->GetParallelStates()));
    PreflashDelayValueLabel->setText(Milliseconds(ccd->GetPreflashDelay()));
    ClearCountValueLabel->setText(QString::number(ccd->GetClearCount()));
    MPPClockingValueLabel->setText(YesNo(ccd->GetMPPClocking()));
    MPPExposureValueLabel->setText(YesNo(ccd->GetMPPExposure()));
    FrameTransferValueLabel->setText(YesNo(ccd->GetFrameTransfer()));
}

void TConfigForm::ShowElectronicsValues() {
    ADCCombo->setCurrentIndex(TheConfig->GetADCOption());
    ShutterOpenDelayEdit->setText(Milliseconds(TheConfig->GetShutterOpenDelay()));
    ShutterCloseDelayEdit->setText(Milliseconds(TheConfig->GetShutterCloseDelay()));
    PreampOnDelayEdit->setText(Milliseconds(TheConfig->GetPreampOnDelay()));
    PreampOffDelayEdit->setText(Milliseconds(TheConfig->GetPreampOffDelay()));
}

void TConfigForm::ShowCurrentAddress() {
    AddressLabel->setText(
        tr("Current Pellix address: %1").arg(CardAddressText(TheConfig->GetAddress())));
}

void TConfigForm::ShowAddressFixed() {
    CardAddressFixed = true;
    ShowMessage(this, TMessageKind::Information,
                tr("Pellix was successfully fixed at port address %1.\nCycle power to the "
                   "computer for the change to take effect.")
                    .arg(CardAddressText(TheConfig->GetAddress())));
    ShowCurrentAddress();
}

void TConfigForm::AutoTestBtnClick() {
    RunHandler(this, [this] {
        if (!TheConfig->DetectCard())
            throw EBrantisConfig(ToStd(tr("Pellix card was not found! The interface card may "
                                          "not be in auto-address mode.")));
        CardFoundInAutoAddressMode = true;
        ShowMessage(this, TMessageKind::Information,
                    tr("Pellix successfully detected at port address %1.")
                        .arg(CardAddressText(TheConfig->GetAddress())));
        ShowCurrentAddress();
    });
}

void TConfigForm::Method1SetBtnClick() {
    RunHandler(this, [this] {
        TheConfig->FixAddressAuto();
        ShowAddressFixed();
    });
}

void TConfigForm::Method2SetBtnClick() {
    RunHandler(this, [this] {
        bool ok = false;
        const int address = AddressCombo->currentText().toInt(&ok, 16); // "0x02A0" is 672
        if (!ok)
            throw EBrantisConfig(ToStd(tr("The Pellix card address is invalid.")));
        TheConfig->FixAddressManual(address);
        ShowAddressFixed();
    });
}

void TConfigForm::CCDComboChange() {
    RunHandler(this, [this] {
        ShowCCDValues();
        TheConfig->SetActiveCCD(ToStd(CCDCombo->currentText()));
    });
}

void TConfigForm::ADCComboChange() {
    RunHandler(this, [this] {
        if (ADCCombo->currentIndex() >= 0)
            TheConfig->SetADCOption(static_cast<uint8_t>(ADCCombo->currentIndex()));
    });
}

void TConfigForm::EditBtnClick() {
    RunHandler(this, [this] {
        EditCCDFormDialog->LoadCCD(ToStd(CCDCombo->currentText()));
        if (EditCCDFormDialog->exec() == QDialog::Accepted)
            ShowCCDValues();
    });
}

void TConfigForm::NewCCDBtnClick() {
    RunHandler(this, [this] {
        NewCCDFormDialog->FillCCDCombo();
        if (NewCCDFormDialog->exec() != QDialog::Accepted)
            return;
        FillCCDCombo();
        CCDCombo->setCurrentIndex(NewCCDFormDialog->NewIndex());
        ShowCCDValues();
        // The CCD the window now shows is the one OK stores as the camera head's CCD.
        TheConfig->SetActiveCCD(ToStd(CCDCombo->currentText()));
    });
}

void TConfigForm::TakeElectronicsDelays() {
    struct DelayField {
        QLineEdit *edit;
        int64_t maxMilliseconds;
        QString invalid;
        void (TBrantisConfigInterface::*store)(int32_t);
    };
    const DelayField fields[] = {
        {ShutterOpenDelayEdit, MaxShortDelay, tr("Invalid shutter open delay."),
         &TBrantisConfigInterface::SetShutterOpenDelay},
        {ShutterCloseDelayEdit, MaxShortDelay, tr("Invalid shutter close delay."),
         &TBrantisConfigInterface::SetShutterCloseDelay},
        {PreampOnDelayEdit, MaxShortDelay, tr("Invalid preamplifier on delay."),
         &TBrantisConfigInterface::SetPreampOnDelay},
        {PreampOffDelayEdit, MaxPreampOffDelay, tr("Invalid preamplifier off delay."),
         &TBrantisConfigInterface::SetPreampOffDelay},
    };
    // Every field is read before any is stored, so a rejected one changes nothing.
    int32_t milliseconds[std::size(fields)];
    for (size_t i = 0; i < std::size(fields); ++i) {
        const DelayField &field = fields[i];
        try {
            const int64_t microseconds = StrToDuration(ToStd(field.edit->text()));
            if (microseconds < 0 || microseconds > field.maxMilliseconds * 1000)
                throw EBrantisConfig(ToStd(field.invalid));
            milliseconds[i] = static_cast<int32_t>(NearestMilliseconds(microseconds));
        } catch (...) {
            // OK may be pressed on the address page: bring the field to be corrected into view.
            PageControl->setCurrentWidget(CameraGrp->parentWidget());
            FocusAndSelect(field.edit);
            throw;
        }
    }
    const int32_t *value = milliseconds;
    for (const DelayField &field : fields)
        (TheConfig->*field.store)(*value++);
}

bool TConfigForm::ConfirmActiveCCD() {
    TCCDListInterface *list = TheConfig->GetCCDList();
    const int32_t index = list->IndexOf(TheConfig->GetActiveCCD());
    if (index < 0)
        return true;
    const TCCDInterface *ccd = list->GetItem(index);
    const std::string problem = CCDGeometryProblem(*ccd);
    if (problem.empty() ||
        AskQuestion(this, tr("The active CCD \"%1\" cannot work: %2. Edit it, or choose another "
                             "CCD, on the Configure Camera page.\n\nSave the configuration "
                             "anyway?")
                              .arg(ToQ(ccd->GetName()), ToQ(problem))))
        return true;
    PageControl->setCurrentWidget(CCDGrp->parentWidget());
    CCDCombo->setFocus(Qt::OtherFocusReason);
    return false;
}

bool TConfigForm::ConfirmCardAddress() {
    if (!CardFoundInAutoAddressMode || CardAddressFixed ||
        AskQuestion(this, tr("The Pellix card was found in auto-address mode at port address %1, "
                             "but its address has not been fixed, and the camera cannot reach "
                             "the card until it is. Fix it with Method 1 or Method 2 on the "
                             "Configure Address page, then cycle power to the computer.\n\n"
                             "Save the configuration anyway?")
                              .arg(CardAddressText(TheConfig->GetAddress()))))
        return true;
    PageControl->setCurrentWidget(AddressShape->parentWidget());
    return false;
}

void TConfigForm::OKBtnClick() {
    RunHandler(this, [this] {
        TakeElectronicsDelays();
        if (!ConfirmActiveCCD() || !ConfirmCardAddress())
            return;
        TheConfig->SaveToRegistry();
        if (const std::string notice = TheConfig->GetSaveNotice(); !notice.empty())
            ShowMessage(this, TMessageKind::Information, ToQ(notice));
        accept();
    });
}

void TConfigForm::CancelBtnClick() {
    reject();
}
