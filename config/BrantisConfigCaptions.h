/* The captions of the configuration program's windows, shared by the Qt windows and the Win32
   dialog resources (which the resource compiler reads with the C preprocessor: plain string
   macros only). An ampersand marks the access letter. The captions of a CCD's fields and of
   the electronics unit's delays are in their tables (BrantisConfigCCDFields.h,
   BrantisConfigElectronics.h). */
#ifndef BRANTIS_CONFIG_CAPTIONS_H
#define BRANTIS_CONFIG_CAPTIONS_H

/* The application title: the main window's caption and every message box's title. */
#define CAPTION_APPLICATION "Brantis Camera Configuration"

/* Main window */
#define CAPTION_ADDRESS_PAGE "Configure Address"
#define CAPTION_CAMERA_PAGE "Configure Camera"
#define CAPTION_ADDRESS_INFO                                                                       \
    "The Pellix interface card must be configured to operate at a certain port address. Use "      \
    "one of the methods below to specify the card's address."
#define CAPTION_ADDRESS_WARN_TITLE "Important:"
#define CAPTION_ADDRESS_WARN "The Pellix interface card must be in auto-address mode."
#define CAPTION_AUTO_TEST "&Test Auto Address Mode"
#define CAPTION_METHOD1_GROUP "Method 1: Full Auto-Addressing (Recommended)"
#define CAPTION_METHOD1_INFO                                                                       \
    "This method will fix the card's port address at its current auto-address location. "          \
    "Press the Set Address button."
#define CAPTION_METHOD1_SET "&Set Address"
#define CAPTION_METHOD2_GROUP "Method 2: Manual Addressing"
#define CAPTION_METHOD2_INFO                                                                       \
    "This method will fix the card's port address at the selected location. Choose an "            \
    "address from the list and press the Set Address button."
#define CAPTION_METHOD2_SET "Set &Address"
#define CAPTION_CCD_GROUP "Camera Head"
#define CAPTION_CCD_INFO                                                                           \
    "Select the CCD installed in the camera head or press New CCD Definition to create a new "     \
    "CCD type."
#define CAPTION_EDIT "Edit..."
#define CAPTION_NEW_CCD "&New CCD Definition..."
#define CAPTION_CAMERA_GROUP "Camera Electronics Unit"
#define CAPTION_ADC_INFO "Select the appropriate ADC speed and resolution from the list."
#define CAPTION_NOTICE "Saved settings take effect when the camera driver is next initialised."
#define CAPTION_OK "OK"
#define CAPTION_CANCEL "Cancel"

/* CCD edit dialog */
#define CAPTION_EDIT_DIALOG "Edit CCD Properties"
#define CAPTION_CCD_NAME "CCD Name"
#define CAPTION_CAUTION_TITLE "Caution:"
#define CAPTION_CAUTION                                                                            \
    "Do not change these parameters unless Tessaly customer service instructs you to. "            \
    "Incorrect values may prevent the camera from operating."
#define CAPTION_GEOMETRY_GROUP "CCD Geometry"
#define CAPTION_CLOCKING_GROUP "Clocking"
#define CAPTION_FEATURES_GROUP "Features"
#define CAPTION_OTHER_GROUP "Other Properties"

/* New CCD dialog */
#define CAPTION_NEW_DIALOG "New CCD Definition"
#define CAPTION_NEW_NAME_GROUP "New CCD Name"
#define CAPTION_NAME_INFO "&Enter a name to uniquely identify the new CCD:"
#define CAPTION_FIRST_NEW_NAME "My CCD"
#define CAPTION_PEDIGREE_GROUP "CCD Pedigree"
#define CAPTION_TEMPLATE "&Base the new CCD on an existing definition:"
#define CAPTION_BLANK "&Create the new CCD with no default parameters"

#endif
