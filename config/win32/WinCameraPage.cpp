// The table rows of the page "Configure Camera".
#include "WinCameraPage.h"

#include "WinResourceIds.h"

namespace {

// Positions in dialog units, within the group boxes of the resource script.
// The CCD's values in three columns: geometry, then clocking and clearing, then features.
struct TValueColumn {
    int CaptionX, ValueX, CaptionWidth, ValueWidth;
};
constexpr TValueColumn ValueColumns[] = {{14, 64, 50, 36}, {110, 166, 56, 32}, {208, 264, 56, 30}};
constexpr int ValuesTop = 64;
constexpr int ValueRowHeight = 13;
// The delays in two columns, beside Bevel3: the shutter's, then the preamplifier's.
struct TDelayColumn {
    int LabelX, EditX, LabelWidth, EditWidth;
};
constexpr TDelayColumn DelayColumns[] = {{14, 90, 74, 58}, {162, 236, 72, 58}};
constexpr size_t DelaysPerColumn = 2;
constexpr int DelaysTop = 180;
constexpr int DelayRowHeight = 18;

size_t ColumnOf(const TCCDField &field) {
    switch (field.Group) {
    case TCCDFieldGroup::Geometry:
        return 0;
    case TCCDFieldGroup::Features:
        return 2;
    default:
        return 1;
    }
}

} // namespace

void AddCameraPageRows(HWND page) {
    int rows[std::size(ValueColumns)] = {};
    for (const TCCDField &field : CCDFields()) {
        const size_t column = ColumnOf(field);
        const TValueColumn &place = ValueColumns[column];
        const int y = ValuesTop + ValueRowHeight * rows[column]++;
        // Labels take no focus; their order among the controls does not matter.
        AddControl(page, HWND_BOTTOM, L"Static", field.Caption, SS_LEFT,
                   IDC_CCDFIELDLABEL + IndexOf(field), place.CaptionX, y, place.CaptionWidth, 9);
        AddControl(page, HWND_BOTTOM, L"Static", field.DesignText, SS_LEFT | SS_NOPREFIX,
                   IDC_CCDFIELDVALUE + IndexOf(field), place.ValueX, y, place.ValueWidth, 9);
    }
    // The delay edits follow ADCCombo in the tab order, in table order.
    HWND after = GetDlgItem(page, IDC_ADCCOMBO);
    for (const TElectronicsDelay &delay : ElectronicsDelays()) {
        const size_t index = static_cast<size_t>(IndexOf(delay));
        const TDelayColumn &place = DelayColumns[index / DelaysPerColumn];
        const int y = DelaysTop + DelayRowHeight * static_cast<int>(index % DelaysPerColumn);
        after =
            AddControl(page, after, L"Static", delay.Caption, SS_LEFT,
                       IDC_DELAYLABEL + IndexOf(delay), place.LabelX, y + 2, place.LabelWidth, 9);
        after = AddControl(page, after, L"Edit", "0", ES_AUTOHSCROLL | WS_TABSTOP,
                           IDC_DELAYEDIT + IndexOf(delay), place.EditX, y, place.EditWidth, 13);
    }
}

HWND CCDValueLabel(HWND page, const TCCDField &field) {
    return GetDlgItem(page, IDC_CCDFIELDVALUE + IndexOf(field));
}

HWND DelayEdit(HWND page, const TElectronicsDelay &delay) {
    return GetDlgItem(page, IDC_DELAYEDIT + IndexOf(delay));
}
