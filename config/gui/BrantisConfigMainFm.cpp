// TConfigForm, the configuration program's main window.
#include "BrantisConfigMainFm.h"

#include "BrantisConfigAddressPage.h"
#include "BrantisConfigCameraPage.h"
#include "BrantisConfigCaptions.h"
#include "BrantisConfigEditFm.h"
#include "BrantisConfigMessages.h"
#include "BrantisConfigNewCCDFm.h"
#include "BrantisConfigWidgets.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

// Builds the window and links its controls to TConfigFormLogic. A click or a user's choice reaches
// a slot; apart from Cancel, the slots run their work inside RunHandler, mostly as a call to Logic
// with this window as the view, and Logic reads and changes the controls through the overrides
// further down. The widgets must therefore exist before Logic.FormCreate runs. An empty
// cardPortsReachable counts as reachable. Work that needs a visible window waits for FormShow,
// queued by the first show event.
TConfigForm::TConfigForm(std::unique_ptr<TBrantisConfigInterface> config,
                         std::function<bool()> cardPortsReachable, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Logic(!cardPortsReachable || cardPortsReachable()) {
    setObjectName(QStringLiteral("ConfigForm"));
    setWindowTitle(tr(CAPTION_APPLICATION));

    auto *layout = new QVBoxLayout(this);
    // The layout keeps the window at its size hint, so the user cannot resize it and it follows
    // its contents.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // Both pages are made without a parent; addTab hands them to the tab widget, which then owns
    // them.
    AddressPage = new TAddressPage;
    CameraPage = new TCameraPage;
    PageControl->addTab(AddressPage, tr(CAPTION_ADDRESS_PAGE));
    PageControl->addTab(CameraPage, tr(CAPTION_CAMERA_PAGE));
    PageControl->setCurrentIndex(0);
    layout->addWidget(PageControl);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("ButtonPanel"));
    BuildButtonPanel(panel);
    layout->addWidget(panel);
    // Comes after the pages and the panel are in place, because it searches the window's child
    // tree; a button added later would keep its own height.
    EvenButtonHeights(this);
    SetTabOrder();

    connect(AddressPage->AutoTestBtn, &QPushButton::clicked, this, &TConfigForm::AutoTestBtnClick);
    connect(AddressPage->Method1SetBtn, &QPushButton::clicked, this,
            &TConfigForm::Method1SetBtnClick);
    connect(AddressPage->Method2SetBtn, &QPushButton::clicked, this,
            &TConfigForm::Method2SetBtnClick);
    // activated is emitted for the user's choice only, not for setCurrentIndex, so filling or
    // selecting from the view methods does not run these handlers again.
    connect(CameraPage->CCDCombo, &QComboBox::activated, this, &TConfigForm::CCDComboChange);
    connect(CameraPage->ADCCombo, &QComboBox::activated, this, &TConfigForm::ADCComboChange);
    connect(CameraPage->EditBtn, &QPushButton::clicked, this, &TConfigForm::EditBtnClick);
    connect(CameraPage->NewCCDBtn, &QPushButton::clicked, this, &TConfigForm::NewCCDBtnClick);

    // FormCreate: the configuration object, loaded, shown.
    Config = std::move(config);
    // A borrowed pointer: Config stays the owner. It is set before FormCreate so that code reached
    // from there already finds the object.
    TheConfig = Config.get();
    Logic.FormCreate(*this);
    // The dialogs exist once, created after the window's own creation, and are reused.
    NewCCDFormDialog = new TNewCCDForm(this);
    // Both dialogs have this window as parent and are deleted with it. Being reused, they must be
    // refilled before each exec.
    EditCCDFormDialog = new TEditCCDForm(this);
}

// Clears TheConfig only while it still points at this window's object, so an object installed
// since then is left alone. This body runs before the member Config is destroyed, so the global
// does not outlive what it points at. The child dialogs go later still, in the base destructor,
// when Config is already gone.
TConfigForm::~TConfigForm() {
    if (TheConfig == Config.get())
        TheConfig = nullptr;
}

// Puts the notices on the left and the buttons on the right. It also sets OKBtn and CancelBtn, so
// it has to run before SetTabOrder.
void TConfigForm::BuildButtonPanel(QWidget *panel) {
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *notices = new QVBoxLayout;
    QLabel *notice = NamedLabel(panel, "Label1", tr(CAPTION_NOTICE));
    QLabel *title = BoldLabel(panel, "Label2", tr(CAPTION_APPLICATION));
    for (QLabel *label : {notice, title}) {
        // Grey, set apart from the controls, yet not so pale that it reads as disabled.
        QPalette grey = label->palette();
        // The grey is mixed from the label's own text and background colours, so it suits a light
        // or a dark theme. Setting the role without a group changes it for active, inactive and
        // disabled alike.
        grey.setColor(QPalette::WindowText,
                      ReadableGrey(grey.color(QPalette::WindowText), grey.color(QPalette::Window)));
        label->setPalette(grey);
        notices->addWidget(label);
    }
    // Stretch 1 gives the notices the spare width and so pushes the buttons to the right edge.
    layout->addLayout(notices, 1);
    // OK and Cancel at the foot, level with the notices' last line.
    const TOKCancelButtons buttons = OKCancelBox(panel, tr(CAPTION_OK), tr(CAPTION_CANCEL));
    OKBtn = buttons.OK;
    CancelBtn = buttons.Cancel;
    layout->addWidget(buttons.Box, 0, Qt::AlignBottom);

    connect(OKBtn, &QPushButton::clicked, this, &TConfigForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TConfigForm::CancelBtnClick);
}

// Lists the controls in the order wanted and chains each to the one before it. The pairs must run
// from front to back, as each call places its second widget directly after its first: PageControl
// to AutoTestBtn, then AutoTestBtn to Method1SetBtn, and so on.
void TConfigForm::SetTabOrder() {
    std::vector<QWidget *> order = {PageControl,
                                    AddressPage->AutoTestBtn,
                                    AddressPage->Method1SetBtn,
                                    AddressPage->AddressCombo,
                                    AddressPage->Method2SetBtn,
                                    CameraPage->CCDCombo,
                                    CameraPage->EditBtn,
                                    CameraPage->NewCCDBtn,
                                    CameraPage->ADCCombo};
    // The delay edits follow the table, so a row added there joins the chain between the converter
    // list and OK.
    for (const TElectronicsDelay &delay : ElectronicsDelays())
        order.push_back(CameraPage->DelayEdit(delay));
    order.push_back(OKBtn);
    order.push_back(CancelBtn);
    for (size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// A window can get several show events, for instance when it is hidden and shown again; ShownOnce
// lets only the first one queue FormShow.
void TConfigForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (ShownOnce)
        return;
    ShownOnce = true;
    // Once the window is on screen, so that a warning stands in front of it.
    QTimer::singleShot(0, this, &TConfigForm::FormShow);
}

void TConfigForm::FormShow() {
    Logic.FormShow(*this);
}

// Anything Logic throws ends in RunHandler, which shows it as an error box and leaves the window
// open. The other handlers built this way behave alike.
void TConfigForm::AutoTestBtnClick() {
    RunHandler(this, [this] { Logic.AutoTestBtnClick(*this); });
}

void TConfigForm::Method1SetBtnClick() {
    RunHandler(this, [this] { Logic.Method1SetBtnClick(*this); });
}

void TConfigForm::Method2SetBtnClick() {
    RunHandler(this, [this] { Logic.Method2SetBtnClick(*this); });
}

void TConfigForm::CCDComboChange() {
    RunHandler(this, [this] { Logic.CCDComboChange(*this); });
}

// Passes the row number and not the view, so this call gives Logic no way to redraw the window.
// The row is -1 when nothing is selected.
void TConfigForm::ADCComboChange() {
    RunHandler(this, [this] { Logic.ADCComboChange(CameraPage->ADCCombo->currentIndex()); });
}

void TConfigForm::EditBtnClick() {
    RunHandler(this, [this] {
        // Must come before exec, since the reused dialog would otherwise still show what its last
        // opening left. The CCD is looked up by its displayed name, not by its row.
        EditCCDFormDialog->LoadCCD(ToStd(CameraPage->CCDCombo->currentText()));
        // exec blocks until the dialog closes; any result but Accepted leaves the main window as
        // it is.
        if (EditCCDFormDialog->exec() == QDialog::Accepted)
            Logic.CCDEdited(*this);
    });
}

void TConfigForm::NewCCDBtnClick() {
    RunHandler(this, [this] {
        // Refilled at each opening, because the definitions may have changed since the last one.
        NewCCDFormDialog->FillCCDCombo();
        // NewIndex is read only after Accepted; a cancelled dialog has reset it to -1.
        if (NewCCDFormDialog->exec() == QDialog::Accepted)
            Logic.CCDCreated(*this, NewCCDFormDialog->NewIndex());
    });
}

void TConfigForm::OKBtnClick() {
    RunHandler(this, [this] {
        // The window closes only when Logic returns true. On false, or when an exception ends the
        // handler, it stays open with the user's input intact.
        if (Logic.OKBtnClick(*this))
            accept();
    });
}

// Closes with the result Rejected and tells Logic nothing.
void TConfigForm::CancelBtnClick() {
    reject();
}

void TConfigForm::ShowMessage(TMessageKind kind, const std::string &text) {
    ::ShowMessage(this, kind, ToQ(text));
}

bool TConfigForm::AskQuestion(const std::string &text) {
    return ::AskQuestion(this, ToQ(text));
}

void TConfigForm::ShowPage(TConfigPage page) {
    // Selects by widget rather than by tab number, so the order of the tabs may change freely. The
    // cast gives both branches of the conditional one common type.
    PageControl->setCurrentWidget(page == TConfigPage::Address ? static_cast<QWidget *>(AddressPage)
                                                               : CameraPage);
}

void TConfigForm::SetAddressLabel(const std::string &text) {
    AddressPage->AddressLabel->setText(ToQ(text));
}

// Clears first, so that a second call replaces the rows instead of adding to them. With an empty
// list no row is selected and SelectedAddress returns -1.
void TConfigForm::FillAddressCombo(const std::vector<std::string> &items) {
    AddressPage->AddressCombo->clear();
    for (const std::string &item : items)
        AddressPage->AddressCombo->addItem(ToQ(item));
    AddressPage->AddressCombo->setCurrentIndex(0);
}

int32_t TConfigForm::SelectedAddress() const {
    return AddressPage->AddressCombo->currentIndex();
}

void TConfigForm::FillConverterCombo(const std::vector<std::string> &items) {
    CameraPage->ADCCombo->clear();
    for (const std::string &item : items)
        CameraPage->ADCCombo->addItem(ToQ(item));
    CameraPage->ADCCombo->setCurrentIndex(0);
}

void TConfigForm::SelectConverter(int32_t index) {
    CameraPage->ADCCombo->setCurrentIndex(index);
}

// The selection is set last, because Qt selects row 0 by itself when the first item enters an
// empty list. With three names and selected 1, the second name shows; -1 shows none.
void TConfigForm::FillCCDCombo(const std::vector<std::string> &names, int32_t selected) {
    CameraPage->CCDCombo->clear();
    for (const std::string &name : names)
        CameraPage->CCDCombo->addItem(ToQ(name));
    CameraPage->CCDCombo->setCurrentIndex(selected);
}

int32_t TConfigForm::SelectedCCD() const {
    return CameraPage->CCDCombo->currentIndex();
}

// Does not switch pages, unlike FocusDelay, so the camera page should already be in front.
void TConfigForm::FocusCCDCombo() {
    CameraPage->CCDCombo->setFocus(Qt::OtherFocusReason);
}

void TConfigForm::SetCCDValue(const TCCDField &field, const std::string &text) {
    CameraPage->ValueLabel(field)->setText(ToQ(text));
}

// Returns the text exactly as typed, neither trimmed nor checked as a number.
std::string TConfigForm::DelayText(const TElectronicsDelay &delay) const {
    return ToStd(CameraPage->DelayEdit(delay)->text());
}

void TConfigForm::SetDelayText(const TElectronicsDelay &delay, const std::string &text) {
    CameraPage->DelayEdit(delay)->setText(ToQ(text));
}

void TConfigForm::FocusDelay(const TElectronicsDelay &delay) {
    // The page comes first, because an edit on a hidden page cannot take the focus at once.
    ShowPage(TConfigPage::Camera);
    FocusAndSelect(CameraPage->DelayEdit(delay));
}
