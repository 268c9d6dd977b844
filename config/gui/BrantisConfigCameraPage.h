// TCameraPage, the main window's page "Configure Camera": the CCD in the camera head with its
// values, and the electronics unit's converter and delays. Only its controls, built from the
// CCD field and delay tables; the main window connects them.
#pragma once

#include "BrantisConfigCCDFields.h"
#include "BrantisConfigElectronics.h"

#include <QWidget>
#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TCameraPage : public QWidget {
    Q_OBJECT

public:
    explicit TCameraPage(QWidget *parent = nullptr);

    // The value label of a CCD field, the edit of a delay.
    QLabel *ValueLabel(const TCCDField &field) const;
    QLineEdit *DelayEdit(const TElectronicsDelay &delay) const;

    QGroupBox *CCDGrp = nullptr;
    QLabel *CameraLogo = nullptr;
    QLabel *CCDInfoLabel = nullptr;
    QComboBox *CCDCombo = nullptr;
    QPushButton *EditBtn = nullptr;
    QPushButton *NewCCDBtn = nullptr;

    QGroupBox *CameraGrp = nullptr;
    QLabel *CEULogo = nullptr;
    QLabel *ADCInfoLabel = nullptr;
    QComboBox *ADCCombo = nullptr;

private:
    std::array<QLabel *, CCDFieldCount> ValueLabels{};           // in table order
    std::array<QLineEdit *, ElectronicsDelayCount> DelayEdits{}; // in table order
};
