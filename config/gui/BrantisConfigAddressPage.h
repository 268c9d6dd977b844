// TAddressPage, the main window's page "Configure Address": the card's auto-address test and
// the two methods that fix its address. Only its controls; the main window connects them.
#pragma once

#include <QWidget>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;

class TAddressPage : public QWidget {
    Q_OBJECT

public:
    explicit TAddressPage(QWidget *parent = nullptr);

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
};
