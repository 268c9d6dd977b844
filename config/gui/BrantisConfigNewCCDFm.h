// TNewCCDForm, the modal dialog that creates a CCD definition under a new, unique name,
// either as a copy of an existing definition or with every parameter 0.
#pragma once

#include <QDialog>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TNewCCDForm : public QDialog {
    Q_OBJECT

public:
    explicit TNewCCDForm(QWidget *parent = nullptr);

    // Lists every CCD definition as a template, the active CCD selected. The name and the
    // choice of pedigree stay as the previous opening left them.
    void FillCCDCombo();
    // List index of the CCD created by the last OK; -1 after Cancel.
    int32_t NewIndex() const { return CreatedIndex; }

public slots:
    void OKBtnClick();
    void CancelBtnClick();
    void reject() override;

private:
    int32_t CreatedIndex = -1;

    QGroupBox *NewCCDNameGrp = nullptr;
    QLabel *NameInfoLabel = nullptr;
    QLineEdit *NewNameEdit = nullptr;
    QGroupBox *CCDPedigreeGrp = nullptr;
    QRadioButton *TemplateRadio = nullptr;
    QComboBox *CCDCombo = nullptr;
    QRadioButton *BlankRadio = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
};
