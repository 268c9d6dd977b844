// TConfigFormLogic: the main window's handlers over TheConfig and a TConfigFormView.
#include "BrantisConfigMainLogic.h"

#include "BrantisConfigCCD.h"
#include "BrantisConfigExceptions.h"
#include "BrantisConfigSystem.h"
#include "BrantisConfigUtils.h"
#include "PortIO.h"

namespace {

// Told once, when the window first shows, where the card's ports are out of reach.
#ifdef _WIN32
// Windows NT, 2000 and XP keep user programs from the I/O ports.
const char *const UnreachablePortsWarning =
    "This configuration program should only be run on Windows 95/98/ME platforms.\nIt is not "
    "intended for systems running Windows NT/2000/XP.";
const char *const UnreachablePortsReason =
    "The Pellix card cannot be reached: Windows NT, 2000 and XP keep programs from its I/O "
    "ports. Test the card and set its address on a computer running Windows 95, 98 or ME.";
#else
const char *const UnreachablePortsWarning =
    "This program cannot reach the Pellix card's I/O ports (0x200 to 0x3FF): it is not "
    "privileged to access them.\nThe card will not be found. Run the program as root, or with "
    "the CAP_SYS_RAWIO capability, to test the card or set its address.";
const char *const UnreachablePortsReason =
    "The Pellix card cannot be reached: this program is not privileged to use its I/O ports. "
    "Run it as root, or with the CAP_SYS_RAWIO capability, to test the card or set its "
    "address.";
#endif
const char *const UnreachablePortsNote = "The Pellix card cannot be reached from this system.";

// Replaces the first occurrence only. The mark must be present: otherwise find returns npos and
// replace throws std::out_of_range.
std::string Replace(std::string text, const std::string &mark, const std::string &by) {
    text.replace(text.find(mark), mark.size(), by);
    return text;
}

} // namespace

// Finds out by trying: it opens the window at the first auto-address base and closes it again
// whatever the outcome, keeping only whether the opening succeeded.
bool CardPortsReachable() {
    platform::PortIO &ports = platform::Ports();
    const bool reachable = ports.OpenCardWindow(FirstAutoAddressBase);
    ports.CloseCardWindow(FirstAutoAddressBase);
    return reachable;
}

// The names keep the list's order, so a position in the CCD combo box is also an index for
// GetItem. The handlers below depend on this.
std::vector<std::string> TConfigFormLogic::CCDNames() {
    TCCDListInterface *list = TheConfig->GetCCDList();
    std::vector<std::string> names;
    for (int32_t i = 0; i < list->GetCount(); ++i)
        names.push_back(list->GetItem(i)->GetName());
    return names;
}

// Gives -1 when the active name matches no CCD in the list. FormCreate passes that on to the combo
// box, and ConfirmActiveCCD then has nothing to check.
int32_t TConfigFormLogic::ActiveCCDIndex() {
    return TheConfig->GetCCDList()->IndexOf(TheConfig->GetActiveCCD());
}

// The order matters. The key is set before the store is loaded, the load comes before the lists
// and values are taken from TheConfig, and the CCD combo box is filled before ShowCCDValues asks
// it for the selection.
void TConfigFormLogic::FormCreate(TConfigFormView &view) {
    TheConfig->SetKey(ConfigurationKey);
    TheConfig->LoadFromRegistry();
    std::vector<std::string> addresses;
    for (int32_t address : ValidCardAddresses)
        addresses.push_back(CardAddressItemText(address));
    view.FillAddressCombo(addresses);
    const auto converters = ConverterOptionTexts();
    view.FillConverterCombo({converters.begin(), converters.end()});
    view.FillCCDCombo(CCDNames(), ActiveCCDIndex());
    ShowCCDValues(view);
    ShowElectronicsValues(view);
    if (!PortsReachable)
        view.SetAddressLabel(UnreachablePortsNote);
}

// Expects FormCreate to have run, since GetLoadProblem describes the last load. Both warnings can
// appear, the load problem first.
void TConfigFormLogic::FormShow(TConfigFormView &view) {
    if (const std::string problem = TheConfig->GetLoadProblem(); !problem.empty())
        view.ShowMessage(TMessageKind::Warning,
                         problem + "\nThe window shows the default configuration.");
    if (!PortsReachable)
        view.ShowMessage(TMessageKind::Warning, UnreachablePortsWarning);
}

void TConfigFormLogic::ShowCCDValues(TConfigFormView &view) {
    const int32_t index = view.SelectedCCD();
    // With no selection the labels keep the values they already show.
    if (index < 0)
        return;
    const TCCDInterface *ccd = TheConfig->GetCCDList()->GetItem(index);
    for (const TCCDField &field : CCDFields())
        view.SetCCDValue(field, FormatCCDValue(field, GetCCDValue(*ccd, field)));
}

void TConfigFormLogic::ShowElectronicsValues(TConfigFormView &view) {
    view.SelectConverter(TheConfig->GetADCOption());
    for (const TElectronicsDelay &delay : ElectronicsDelays())
        view.SetDelayText(delay, FormatDelay((TheConfig->*delay.Get)()));
}

void TConfigFormLogic::ShowCurrentAddress(TConfigFormView &view) {
    view.SetAddressLabel("Current Pellix address: " + CardAddressText(TheConfig->GetAddress()));
}

void TConfigFormLogic::ShowAddressFixed(TConfigFormView &view) {
    // Reached only when the fixing call returned without an exception. The flag stops
    // ConfirmCardAddress from asking about the address when OK is pressed.
    CardAddressFixed = true;
    view.ShowMessage(TMessageKind::Information,
                     "Pellix was successfully fixed at port address " +
                         CardAddressText(TheConfig->GetAddress()) +
                         ".\nCycle power to the computer for the change to take effect.");
    ShowCurrentAddress(view);
}

// The three card buttons call this first, so without port access they fail with the reason before
// TheConfig is asked to do anything.
void TConfigFormLogic::RequireReachablePorts() const {
    if (!PortsReachable)
        throw EBrantisConfig(UnreachablePortsReason);
}

void TConfigFormLogic::AutoTestBtnClick(TConfigFormView &view) {
    RequireReachablePorts();
    if (!TheConfig->DetectCard())
        throw EBrantisConfig(CardNotFoundMessage);
    // Set only after a successful detection, and read by ConfirmCardAddress: from here on OK asks
    // before saving until an address has been fixed.
    CardFoundInAutoAddressMode = true;
    view.ShowMessage(TMessageKind::Information, "Pellix successfully detected at port address " +
                                                    CardAddressText(TheConfig->GetAddress()) + ".");
    ShowCurrentAddress(view);
}

void TConfigFormLogic::Method1SetBtnClick(TConfigFormView &view) {
    RequireReachablePorts();
    TheConfig->FixAddressAuto();
    ShowAddressFixed(view);
}

void TConfigFormLogic::Method2SetBtnClick(TConfigFormView &view) {
    RequireReachablePorts();
    const int32_t index = view.SelectedAddress();
    // The address combo box was filled from ValidCardAddresses in order, so its position selects
    // the address. This also refuses -1, when nothing is selected.
    if (index < 0 || index >= static_cast<int32_t>(ValidCardAddresses.size()))
        throw EBrantisConfig("The Pellix card address is invalid.");
    TheConfig->FixAddressManual(ValidCardAddresses[static_cast<size_t>(index)]);
    ShowAddressFixed(view);
}

void TConfigFormLogic::CCDComboChange(TConfigFormView &view) {
    const int32_t index = view.SelectedCCD();
    if (index < 0)
        return;
    ShowCCDValues(view);
    // The active CCD is kept by name and not by index. Only TheConfig changes here; the registry
    // is written by OKBtnClick.
    TheConfig->SetActiveCCD(TheConfig->GetCCDList()->GetItem(index)->GetName());
}

void TConfigFormLogic::ADCComboChange(int32_t index) {
    // The list follows ADCOption order, so the position is the value. Without the test, -1 for no
    // selection would be cast to option 255.
    if (index >= 0)
        TheConfig->SetADCOption(static_cast<uint8_t>(index));
}

// The edit dialog changes the CCD inside the list and leaves its name alone, so only the values
// need showing again, not the combo box.
void TConfigFormLogic::CCDEdited(TConfigFormView &view) {
    ShowCCDValues(view);
}

void TConfigFormLogic::CCDCreated(TConfigFormView &view, int32_t newIndex) {
    // The combo box is refilled with the new CCD selected before the values are shown, because
    // ShowCCDValues reads the selection from the view.
    view.FillCCDCombo(CCDNames(), newIndex);
    ShowCCDValues(view);
    // The CCD the window now shows is the one OK stores as the camera head's CCD.
    TheConfig->SetActiveCCD(TheConfig->GetCCDList()->GetItem(newIndex)->GetName());
}

void TConfigFormLogic::TakeElectronicsDelays(TConfigFormView &view) {
    // Every delay is read before any is stored, so a rejected one changes nothing.
    int32_t milliseconds[ElectronicsDelayCount];
    for (size_t i = 0; i < ElectronicsDelayCount; ++i) {
        const TElectronicsDelay &delay = ElectronicsDelays()[i];
        try {
            milliseconds[i] = ParseDelay(delay, view.DelayText(delay));
        } catch (...) {
            // OK may be pressed on the address page: the field to correct comes into view.
            view.FocusDelay(delay);
            // The rethrow also leaves OKBtnClick, so neither question is asked and nothing is
            // saved.
            throw;
        }
    }
    for (size_t i = 0; i < ElectronicsDelayCount; ++i)
        (TheConfig->*ElectronicsDelays()[i].Set)(milliseconds[i]);
}

// True means that saving may go on: the active name is not in the list, the geometry has no
// problem, or the user accepts the problem. A refusal brings the CCD combo box into view.
bool TConfigFormLogic::ConfirmActiveCCD(TConfigFormView &view) {
    const int32_t index = ActiveCCDIndex();
    if (index < 0)
        return true;
    const TCCDInterface *ccd = TheConfig->GetCCDList()->GetItem(index);
    const std::string problem = CCDGeometryProblem(*ccd);
    if (problem.empty() ||
        view.AskQuestion("The active CCD \"" + ccd->GetName() + "\" cannot work: " + problem +
                         ". Edit it, or choose another CCD, on the Configure Camera page.\n\n"
                         "Save the configuration anyway?"))
        return true;
    view.ShowPage(TConfigPage::Camera);
    view.FocusCCDCombo();
    return false;
}

bool TConfigFormLogic::ConfirmCardAddress(TConfigFormView &view) {
    // The tests run left to right, so the question appears only when the card was detected from
    // this window and its address has not been fixed since. Otherwise the result is true without
    // asking.
    if (!CardFoundInAutoAddressMode || CardAddressFixed ||
        view.AskQuestion(Replace("The Pellix card was found in auto-address mode at port address "
                                 "%1, but its address has not been fixed, and the camera cannot "
                                 "reach the card until it is. Fix it with Method 1 or Method 2 "
                                 "on the Configure Address page, then cycle power to the "
                                 "computer.\n\nSave the configuration anyway?",
                                 "%1", CardAddressText(TheConfig->GetAddress()))))
        return true;
    view.ShowPage(TConfigPage::Address);
    return false;
}

bool TConfigFormLogic::OKBtnClick(TConfigFormView &view) {
    // The delays go into TheConfig before the questions, so they stay there even if the user then
    // declines to save; the registry is still untouched.
    TakeElectronicsDelays(view);
    // Declining the CCD question skips the address question, so the window turns to one page only.
    if (!ConfirmActiveCCD(view) || !ConfirmCardAddress(view))
        return false;
    TheConfig->SaveToRegistry();
    // The notice belongs to the last save, so it is read after SaveToRegistry. If saving throws,
    // neither the notice nor the true result is reached.
    if (const std::string notice = TheConfig->GetSaveNotice(); !notice.empty())
        view.ShowMessage(TMessageKind::Information, notice);
    return true;
}
