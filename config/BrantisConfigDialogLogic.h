// What the two dialogs do, whichever toolkit draws them: the CCD edit dialog's loading and its
// checked store, and the creation of a CCD under a new name by the new-CCD dialog.
#pragma once

#include "BrantisConfigView.h"

#include <cstdint>
#include <string>

class TEditCCDLogic {
public:
    // Fills the view from the CCD of that name; a name not in the list leaves the heading and
    // the fields as the previous opening left them.
    void LoadCCD(TEditCCDView &view, const std::string &name);
    // Checks the number fields in table order and stores all eleven into the CCD being
    // edited; the first field that fails gets the focus with its text selected and its error
    // goes on, and nothing is stored.
    void StoreCCD(TEditCCDView &view);
    int32_t CCDIndex() const { return EditedIndex; }

private:
    int32_t EditedIndex = -1; // list index of the CCD being edited, -1 for none
};

// Adds a CCD named by the typed text (trimmed) to TheConfig's list, with the parameters of
// the CCD at `templateIndex`, or none for -1; returns its index. Refuses, before anything
// changes, a name that cannot be stored or read by the driver ("The CCD name is invalid.",
// "The CCD name is too long: ...") and a name in use ("A CCD of that name already exists.").
int32_t CreateCCD(const std::string &typedName, int32_t templateIndex);
