// TEditCCDForm, the modal dialog that edits the parameters of one CCD definition, checking
// every field before it changes anything.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TEditCCDForm : public QDialog {
    Q_OBJECT

public:
    explicit TEditCCDForm(QWidget *parent = nullptr);

    // Fills the dialog from the CCD of that name; a name not in the list leaves the heading
    // and the fields as the previous opening left them.
    void LoadCCD(const std::string &name);
    // Checks the eight fields in order and stores them into the CCD being edited; the first
    // field that fails gets the focus with its text selected and its error goes on.
    void StoreCCD();
    int32_t CCDIndex() const { return EditedIndex; }

public slots:
    void OKBtnClick();
    void CancelBtnClick();

private:
    int32_t EditedIndex = -1; // list index of the CCD being edited, -1 for none

    QLabel *CameraLogo = nullptr;
    QLabel *CCDNameLabel = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QLineEdit *ColsEdit = nullptr;
    QLineEdit *RowsEdit = nullptr;
    QLineEdit *PreScanEdit = nullptr;
    QLineEdit *PostScanEdit = nullptr;
    QLineEdit *ParallelDelayEdit = nullptr;
    QLineEdit *ParallelStatesEdit = nullptr;
    QCheckBox *MPPClockingCheck = nullptr;
    QCheckBox *MPPExposureCheck = nullptr;
    QCheckBox *FrameTransferCheck = nullptr;
    QLineEdit *PreflashDelayEdit = nullptr;
    QLineEdit *ClearCountEdit = nullptr;
};
