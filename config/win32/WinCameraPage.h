// The rows of the page "Configure Camera" that come from the tables: a caption and a value
// label for each CCD field, a label and an edit for each delay of the electronics unit.
#pragma once

#include "BrantisConfigCCDFields.h"
#include "BrantisConfigElectronics.h"
#include "WinControls.h"

// Adds the rows to the page, created from IDD_CAMERAPAGE.
void AddCameraPageRows(HWND page);

HWND CCDValueLabel(HWND page, const TCCDField &field);
HWND DelayEdit(HWND page, const TElectronicsDelay &delay);
