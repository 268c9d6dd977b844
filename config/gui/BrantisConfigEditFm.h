// TEditCCDForm, the modal dialog that edits the parameters of one CCD definition, checking
// every field before it changes anything. Its fields are those of the CCD field table; what
// it does with them is TEditCCDLogic's.
#pragma once

#include "BrantisConfigDialogLogic.h"

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TEditCCDForm : public QDialog, private TEditCCDView {
    Q_OBJECT

public:
    explicit TEditCCDForm(QWidget *parent = nullptr);

    // Fills the dialog from the CCD of that name; a name not in the list leaves the heading
    // and the fields as the previous opening left them.
    void LoadCCD(const std::string &name);
    // Checks the eight fields in order and stores them into the CCD being edited; the first
    // field that fails gets the focus with its text selected and its error goes on.
    void StoreCCD();
    int32_t CCDIndex() const { return Logic.CCDIndex(); }

public slots:
    void OKBtnClick();
    void CancelBtnClick();

private:
    // TEditCCDView
    void SetHeading(const std::string &name) override;
    std::string FieldText(const TCCDField &field) const override;
    void SetFieldText(const TCCDField &field, const std::string &text) override;
    bool FieldChecked(const TCCDField &field) const override;
    void SetFieldChecked(const TCCDField &field, bool checked) override;
    void FocusField(const TCCDField &field) override;

    TEditCCDLogic Logic;

    QLabel *CameraLogo = nullptr;
    QLabel *CCDNameLabel = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    // In table order: the edits of the number fields, the check boxes of the flags.
    std::array<QLineEdit *, CCDFieldCount> Edits{};
    std::array<QCheckBox *, CCDFieldCount> Checks{};
};
