// TEditCCDForm, the modal dialog that edits one CCD definition.
#include "BrantisConfigEditFm.h"

#include "BrantisConfigCaptions.h"
#include "BrantisConfigMessages.h"
#include "BrantisConfigWidgets.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The parent owns the box. The name is only the object name; the caption is what the user reads.
QGroupBox *Group(QWidget *parent, const char *name, const QString &caption) {
    auto *group = new QGroupBox(caption, parent);
    group->setObjectName(QString::fromLatin1(name));
    return group;
}

} // namespace

// Creates every control in one pass over the four groups and records it under the field's table
// index: a flag in Checks, any other field in Edits. The view methods at the end rely on this
// split, so they must be asked for the kind of control that the field really has. The dialog comes
// up with placeholder texts; LoadCCD has to run before the user sees real values.
TEditCCDForm::TEditCCDForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("EditCCDForm"));
    setWindowTitle(tr(CAPTION_EDIT_DIALOG));
    auto *layout = new QVBoxLayout(this);
    // Ties the dialog to the size its layout asks for, so the user cannot resize it and it follows
    // when the contents need more room.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *heading = new QHBoxLayout;
    CameraLogo = Logo(this, "CameraLogo", "CameraHead");
    CCDNameLabel = BoldLabel(this, "CCDNameLabel", tr(CAPTION_CCD_NAME));
    // Scaling a copy of the label's own font keeps its other attributes; 10 points become 15.
    QFont large = CCDNameLabel->font();
    large.setPointSizeF(large.pointSizeF() * 1.5);
    CCDNameLabel->setFont(large);
    heading->addWidget(CameraLogo);
    heading->addWidget(CCDNameLabel, 1);
    layout->addLayout(heading);
    layout->addWidget(Bevel(this, "Bevel3", false));

    auto *caution = new QFrame(this);
    caution->setObjectName(QStringLiteral("CautionShape"));
    // Selecting by object name keeps the border off the labels inside, which are QFrames too.
    caution->setStyleSheet(QStringLiteral("QFrame#CautionShape { border: 2px solid %1; }")
                               .arg(palette().color(QPalette::Active, QPalette::Highlight).name()));
    auto *cautionLayout = new QVBoxLayout(caution);
    cautionLayout->addWidget(BoldLabel(caution, "CautionTitleLabel", tr(CAPTION_CAUTION_TITLE)));
    cautionLayout->addWidget(WrappedLabel(caution, "CautionInfoLabel", tr(CAPTION_CAUTION)));
    layout->addWidget(caution);

    // The four group boxes in tab order, two by two; each holds its fields in table order.
    const struct {
        TCCDFieldGroup group;
        const char *name;
        const char *caption;
        int row, column;
    } groups[] = {
        {TCCDFieldGroup::Geometry, "GeomGrp", CAPTION_GEOMETRY_GROUP, 0, 0},
        {TCCDFieldGroup::Clocking, "ClockGrp", CAPTION_CLOCKING_GROUP, 0, 1},
        {TCCDFieldGroup::Features, "FeatureGrp", CAPTION_FEATURES_GROUP, 1, 0},
        {TCCDFieldGroup::Other, "OtherGrp", CAPTION_OTHER_GROUP, 1, 1},
    };
    auto *grid = new QGridLayout;
    // Collects the input controls in the order they are created, which becomes the tab order
    // below.
    std::vector<QWidget *> order;
    for (const auto &place : groups) {
        QGroupBox *box = Group(this, place.name, tr(place.caption));
        // rows stays null for the Features group, whose box is a plain vertical list. That group
        // may therefore hold flags only: any other kind of field needs rows for its label and
        // edit.
        QLayout *boxLayout = nullptr;
        QGridLayout *rows = nullptr;
        if (place.group == TCCDFieldGroup::Features)
            boxLayout = new QVBoxLayout(box);
        else
            boxLayout = rows = new QGridLayout(box);
        for (const TCCDField &field : CCDFields()) {
            if (field.Group != place.group)
                continue;
            const std::string name = field.ControlName;
            const QString caption = QString::fromUtf8(field.EditCaption);
            if (field.Kind == TCCDFieldKind::Flag) {
                auto *check = new QCheckBox(caption, box);
                check->setObjectName(QString::fromStdString(name + "Check"));
                boxLayout->addWidget(check);
                Checks[IndexOf(field)] = check;
                order.push_back(check);
                continue;
            }
            // An empty QGridLayout already counts one row, so the first field goes to row 1, the
            // next to row 2, and row 0 stays empty.
            const int line = rows->rowCount();
            QLabel *label = NamedLabel(box, (name + "Label").c_str(), caption);
            QLineEdit *edit = NamedEdit(box, (name + "Edit").c_str(), QStringLiteral("0"));
            label->setBuddy(edit);
            rows->addWidget(label, line, 0);
            rows->addWidget(edit, line, 1);
            Edits[IndexOf(field)] = edit;
            order.push_back(edit);
        }
        // An empty stretching row or item at the end keeps the fields at the top when the
        // neighbouring box is taller. The Geometry box gets none. Where rows is null the layout
        // was created as a QVBoxLayout, which is what makes the cast below valid.
        if (rows && place.group != TCCDFieldGroup::Geometry)
            rows->setRowStretch(rows->rowCount(), 1);
        else if (!rows)
            static_cast<QVBoxLayout *>(boxLayout)->addStretch(1);
        grid->addWidget(box, place.row, place.column);
    }
    layout->addLayout(grid);
    layout->addWidget(Bevel(this, "Bevel5", false));

    const TOKCancelButtons buttons = OKCancelBox(this, tr(CAPTION_OK), tr(CAPTION_CANCEL));
    OKBtn = buttons.OK;
    CancelBtn = buttons.Cancel;
    layout->addWidget(buttons.Box);
    EvenButtonHeights(this);

    // The buttons are created last but come first in the tab order: OK, Cancel, then the fields.
    // Each setTabOrder call places one control behind its predecessor, so the pairs have to be
    // linked from the front, and only after all controls are in this window.
    order.insert(order.begin(), {OKBtn, CancelBtn});
    for (size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(OKBtn, &QPushButton::clicked, this, &TEditCCDForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TEditCCDForm::CancelBtnClick);
}

// The form passes itself as the view, so the logic reaches the controls through the view methods
// below and needs no Qt types.
void TEditCCDForm::LoadCCD(const std::string &name) {
    Logic.LoadCCD(*this, name);
}

void TEditCCDForm::StoreCCD() {
    Logic.StoreCCD(*this);
}

// The dialog closes as accepted only when RunHandler returns true. Otherwise it stays open with
// the entries as typed, so the user can correct them.
void TEditCCDForm::OKBtnClick() {
    if (RunHandler(this, [this] { StoreCCD(); }))
        accept();
}

// Leaves without calling StoreCCD, so the entries are dropped.
void TEditCCDForm::CancelBtnClick() {
    reject();
}

void TEditCCDForm::SetHeading(const std::string &name) {
    CCDNameLabel->setText(ToQ(name));
}

// Returns the text as typed, neither trimmed nor checked; converting it is up to the caller. Not
// for flags, which have no edit.
std::string TEditCCDForm::FieldText(const TCCDField &field) const {
    return ToStd(Edits[IndexOf(field)]->text());
}

void TEditCCDForm::SetFieldText(const TCCDField &field, const std::string &text) {
    Edits[IndexOf(field)]->setText(ToQ(text));
}

// For flags only, as the constructor makes a check box for no other kind.
bool TEditCCDForm::FieldChecked(const TCCDField &field) const {
    return Checks[IndexOf(field)]->isChecked();
}

void TEditCCDForm::SetFieldChecked(const TCCDField &field, bool checked) {
    Checks[IndexOf(field)]->setChecked(checked);
}

// For fields with an edit only; a flag has no text to select.
void TEditCCDForm::FocusField(const TCCDField &field) {
    FocusAndSelect(Edits[IndexOf(field)]);
}
