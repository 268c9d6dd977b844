// The CCD edit dialog's load and store, and the new-CCD dialog's creation, over TheConfig.
#include "BrantisConfigDialogLogic.h"

#include "BrantisConfigExceptions.h"
#include "BrantisConfigUtils.h"

void TEditCCDLogic::LoadCCD(TEditCCDView &view, const std::string &name) {
    TCCDListInterface *list = TheConfig->GetCCDList();
    EditedIndex = list->IndexOf(name);
    if (EditedIndex < 0)
        return;
    view.SetHeading(name);
    const TCCDInterface *ccd = list->GetItem(EditedIndex);
    for (const TCCDField &field : CCDFields()) {
        const int32_t value = GetCCDValue(*ccd, field);
        if (field.Kind == TCCDFieldKind::Flag)
            view.SetFieldChecked(field, value != 0);
        else
            view.SetFieldText(field, FormatCCDValue(field, value));
    }
}

void TEditCCDLogic::StoreCCD(TEditCCDView &view) {
    TCCDValues values{};
    for (size_t i = 0; i < CCDFieldCount; ++i) {
        const TCCDField &field = CCDFields()[i];
        if (field.Kind == TCCDFieldKind::Flag) {
            values[i] = view.FieldChecked(field) ? 1 : 0;
            continue;
        }
        try {
            values[i] = ParseCCDValue(field, view.FieldText(field));
        } catch (...) {
            view.FocusField(field);
            throw;
        }
    }
    if (EditedIndex >= 0)
        SetCCDValues(*TheConfig->GetCCDList()->GetItem(EditedIndex), values);
}

int32_t CreateCCD(const std::string &typedName, int32_t templateIndex) {
    const std::string name = TrimBlanks(typedName);
    // Blank names, names the registry cannot hold as one key and names longer than the
    // driver reads are refused here.
    CheckNewCCDName(name);
    TCCDListInterface *list = TheConfig->GetCCDList();
    if (list->IndexOf(name) >= 0)
        throw EBrantisConfig("A CCD of that name already exists.");
    // The template is taken before the list grows; with none the new CCD starts blank.
    const TCCDInterface *source = templateIndex >= 0 ? list->GetItem(templateIndex) : nullptr;
    const int32_t index = list->Add(name);
    list->GetItem(index)->Assign(source);
    return index;
}
