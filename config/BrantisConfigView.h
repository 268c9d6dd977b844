// What the configuration program's windows offer the logic they share: message boxes, the
// main window's pages and controls, the edit dialog's fields; and the default error display's
// text. The Qt windows and the Win32 dialogs implement these views; the logic in
// BrantisConfigMainLogic and BrantisConfigDialogLogic decides what they show.
#pragma once

#include "BrantisConfigCCDFields.h"
#include "BrantisConfigElectronics.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

enum class TMessageKind { Error, Warning, Information, Question };

enum class TConfigPage { Address, Camera };

// The main window as its logic sees it. Every text is UTF-8.
class TConfigFormView {
public:
    virtual ~TConfigFormView() = default;
    // A box titled with the application title and one OK button.
    virtual void ShowMessage(TMessageKind kind, const std::string &text) = 0;
    // A warning box with Yes and No, No being the default; true for Yes.
    virtual bool AskQuestion(const std::string &text) = 0;
    virtual void ShowPage(TConfigPage page) = 0;
    virtual void SetAddressLabel(const std::string &text) = 0;
    virtual void FillAddressCombo(const std::vector<std::string> &items) = 0; // first selected
    virtual int32_t SelectedAddress() const = 0; // index in the items, -1 for none
    virtual void FillConverterCombo(const std::vector<std::string> &items) = 0;
    virtual void SelectConverter(int32_t index) = 0;
    // The CCD list: names in list order, `selected` -1 for none.
    virtual void FillCCDCombo(const std::vector<std::string> &names, int32_t selected) = 0;
    virtual int32_t SelectedCCD() const = 0;
    virtual void FocusCCDCombo() = 0;
    virtual void SetCCDValue(const TCCDField &field, const std::string &text) = 0;
    virtual std::string DelayText(const TElectronicsDelay &delay) const = 0;
    virtual void SetDelayText(const TElectronicsDelay &delay, const std::string &text) = 0;
    // Brings the delay's edit into view with the focus and all of its text selected.
    virtual void FocusDelay(const TElectronicsDelay &delay) = 0;
};

// The CCD edit dialog's heading and fields as its logic sees them.
class TEditCCDView {
public:
    virtual ~TEditCCDView() = default;
    virtual void SetHeading(const std::string &name) = 0;
    virtual std::string FieldText(const TCCDField &field) const = 0; // edits
    virtual void SetFieldText(const TCCDField &field, const std::string &text) = 0;
    virtual bool FieldChecked(const TCCDField &field) const = 0; // check boxes (flags)
    virtual void SetFieldChecked(const TCCDField &field, bool checked) = 0;
    // Gives the field's edit the focus with all of its text selected.
    virtual void FocusField(const TCCDField &field) = 0;
};

// The default error display's text: the message with a full stop appended when its last
// character's code is greater than that of the full stop ("found!" keeps its own mark).
std::string ErrorDisplayText(const std::string &message);
// What the default error display shows for an error caught at a handler's boundary; nothing
// for the silent abort (EAbort).
std::optional<std::string> ErrorDisplayMessage(std::exception_ptr error);
