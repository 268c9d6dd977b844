// TConfigForm, the configuration program's main window: its two pages above a button panel
// with OK and Cancel. What its handlers do is TConfigFormLogic's; the window shows it.
#pragma once

#include "BrantisConfigInterfaces.h"
#include "BrantisConfigMainLogic.h"

#include <QDialog>
#include <functional>
#include <memory>

class QPushButton;
class QTabWidget;
class QWidget;
class TAddressPage;
class TCameraPage;
class TEditCCDForm;
class TNewCCDForm;

class TConfigForm : public QDialog, private TConfigFormView {
    Q_OBJECT

public:
    // Takes over the one configuration object of the program and makes it TheConfig until the
    // window is destroyed. `cardPortsReachable` tells whether the card's I/O ports can be
    // reached; when not, the address page says so and a warning is shown once, when the
    // window is first shown.
    TConfigForm(std::unique_ptr<TBrantisConfigInterface> config,
                std::function<bool()> cardPortsReachable, QWidget *parent = nullptr);
    ~TConfigForm() override;

    TNewCCDForm *NewCCDForm() const { return NewCCDFormDialog; }
    TEditCCDForm *EditCCDForm() const { return EditCCDFormDialog; }

public slots:
    void AutoTestBtnClick();
    void Method1SetBtnClick();
    void Method2SetBtnClick();
    void CCDComboChange();
    void ADCComboChange();
    void EditBtnClick();
    void NewCCDBtnClick();
    void OKBtnClick();
    void CancelBtnClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildButtonPanel(QWidget *panel);
    void SetTabOrder();
    void FormShow();

    // TConfigFormView
    void ShowMessage(TMessageKind kind, const std::string &text) override;
    bool AskQuestion(const std::string &text) override;
    void ShowPage(TConfigPage page) override;
    void SetAddressLabel(const std::string &text) override;
    void FillAddressCombo(const std::vector<std::string> &items) override;
    int32_t SelectedAddress() const override;
    void FillConverterCombo(const std::vector<std::string> &items) override;
    void SelectConverter(int32_t index) override;
    void FillCCDCombo(const std::vector<std::string> &names, int32_t selected) override;
    int32_t SelectedCCD() const override;
    void FocusCCDCombo() override;
    void SetCCDValue(const TCCDField &field, const std::string &text) override;
    std::string DelayText(const TElectronicsDelay &delay) const override;
    void SetDelayText(const TElectronicsDelay &delay, const std::string &text) override;
    void FocusDelay(const TElectronicsDelay &delay) override;

    std::unique_ptr<TBrantisConfigInterface> Config;
    TConfigFormLogic Logic;
    bool ShownOnce = false;

    TNewCCDForm *NewCCDFormDialog = nullptr;
    TEditCCDForm *EditCCDFormDialog = nullptr;

    QTabWidget *PageControl = nullptr;
    TAddressPage *AddressPage = nullptr;
    TCameraPage *CameraPage = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
};
