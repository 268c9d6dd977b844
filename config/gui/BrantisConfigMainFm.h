// TConfigForm, the configuration program's main window: the card address page, the camera
// page with the CCD and the electronics unit, and OK/Cancel that save or discard everything.
#pragma once

#include "BrantisConfigInterfaces.h"

#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TEditCCDForm;
class TNewCCDForm;

class TConfigForm : public QDialog {
    Q_OBJECT

public:
    // Takes over the one configuration object of the program and makes it TheConfig until the
    // window is destroyed. `cardPortsReachable` tells whether the card's I/O ports can be
    // reached; when not, a warning is shown once, when the window is first shown.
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
    void BuildAddressPage(QWidget *page);
    void BuildCameraPage(QWidget *page);
    void BuildButtonPanel(QWidget *panel);
    void SetTabOrder();

    void FormCreate(std::unique_ptr<TBrantisConfigInterface> config);
    void FormShow();
    void FillAddressCombo();
    void FillADCCombo();
    void FillCCDCombo();
    void ShowCCDValues();
    void ShowElectronicsValues();
    void ShowAddressFixed();
    void ShowCurrentAddress();
    void TakeElectronicsDelays();
    // Questions before a save that would leave the camera unable to work; false when the
    // user chose not to save.
    bool ConfirmActiveCCD();
    bool ConfirmCardAddress();

    std::unique_ptr<TBrantisConfigInterface> Config;
    std::function<bool()> CardPortsReachable;
    bool ShownOnce = false;
    // The card answered in auto-address mode during this run, and no method fixed its
    // address since: the driver will not reach it there.
    bool CardFoundInAutoAddressMode = false;
    bool CardAddressFixed = false;

    TNewCCDForm *NewCCDFormDialog = nullptr;
    TEditCCDForm *EditCCDFormDialog = nullptr;

    QTabWidget *PageControl = nullptr;

    // Page "Configure Address"
    QLabel *PellixLogo = nullptr;
    QLabel *AddressInfoLabel = nullptr;
    QFrame *AddressShape = nullptr;
    QLabel *AddressWarnTitleLabel = nullptr;
    QLabel *AddressWarnLabel = nullptr;
    QPushButton *AutoTestBtn = nullptr;
    QGroupBox *Method1Grp = nullptr;
    QLabel *Method1InfoLabel = nullptr;
    QPushButton *Method1SetBtn = nullptr;
    QGroupBox *Method2Grp = nullptr;
    QLabel *Method2InfoLabel = nullptr;
    QComboBox *AddressCombo = nullptr;
    QPushButton *Method2SetBtn = nullptr;
    QLabel *AddressLabel = nullptr;

    // Page "Configure Camera", group "Camera Head"
    QGroupBox *CCDGrp = nullptr;
    QLabel *CameraLogo = nullptr;
    QLabel *CCDInfoLabel = nullptr;
    QComboBox *CCDCombo = nullptr;
    QPushButton *EditBtn = nullptr;
    QPushButton *NewCCDBtn = nullptr;
    QLabel *ColsValueLabel = nullptr;
    QLabel *RowsValueLabel = nullptr;
    QLabel *PreScanValueLabel = nullptr;
    QLabel *PostScanValueLabel = nullptr;
    QLabel *ParallelDelayValueLabel = nullptr;
    QLabel *ParallelStatesValueLabel = nullptr;
    QLabel *PreflashDelayValueLabel = nullptr;
    QLabel *ClearCountValueLabel = nullptr;
    QLabel *MPPClockingValueLabel = nullptr;
    QLabel *MPPExposureValueLabel = nullptr;
    QLabel *FrameTransferValueLabel = nullptr;

    // Page "Configure Camera", group "Camera Electronics Unit"
    QGroupBox *CameraGrp = nullptr;
    QLabel *CEULogo = nullptr;
    QLabel *ADCInfoLabel = nullptr;
    QComboBox *ADCCombo = nullptr;
    QLineEdit *ShutterOpenDelayEdit = nullptr;
    QLineEdit *ShutterCloseDelayEdit = nullptr;
    QLineEdit *PreampOnDelayEdit = nullptr;
    QLineEdit *PreampOffDelayEdit = nullptr;

    // Button panel
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
};
