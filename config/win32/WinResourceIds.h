/* The numbers of the Win32 configuration program's dialogs, pictures and controls, shared by
   its resource script, its windows and the Wine test that drives them (plain macros: the
   resource compiler reads this file). A CCD field's or a delay's control is its base plus the
   field's index in its table (BrantisConfigCCDFields.h, BrantisConfigElectronics.h). */
#ifndef BRANTIS_WIN_RESOURCE_IDS_H
#define BRANTIS_WIN_RESOURCE_IDS_H

#define IDI_PELLIXCARD 1
#define IDI_CAMERAHEAD 2
#define IDI_ELECTRONICSUNIT 3

#define IDD_CONFIGFORM 100
#define IDD_ADDRESSPAGE 101
#define IDD_CAMERAPAGE 102
#define IDD_EDITCCDFORM 103
#define IDD_NEWCCDFORM 104

/* Main window (OK and Cancel are IDOK and IDCANCEL in every window) */
#define IDC_PAGECONTROL 1000
#define IDC_LABEL1 1001
#define IDC_LABEL2 1002

/* Page "Configure Address" */
#define IDC_PELLIXLOGO 1010
#define IDC_ADDRESSINFOLABEL 1011
#define IDC_ADDRESSSHAPE 1012
#define IDC_ADDRESSWARNTITLELABEL 1013
#define IDC_ADDRESSWARNLABEL 1014
#define IDC_AUTOTESTBTN 1015
#define IDC_METHOD1GRP 1016
#define IDC_METHOD1INFOLABEL 1017
#define IDC_METHOD1SETBTN 1018
#define IDC_METHOD2GRP 1019
#define IDC_METHOD2INFOLABEL 1020
#define IDC_ADDRESSCOMBO 1021
#define IDC_METHOD2SETBTN 1022
#define IDC_ADDRESSLABEL 1023

/* Page "Configure Camera" */
#define IDC_CCDGRP 1030
#define IDC_CAMERALOGO 1031
#define IDC_CCDINFOLABEL 1032
#define IDC_CCDCOMBO 1033
#define IDC_EDITBTN 1034
#define IDC_NEWCCDBTN 1035
#define IDC_BEVEL1 1036
#define IDC_BEVEL2 1037
#define IDC_CAMERAGRP 1038
#define IDC_CEULOGO 1039
#define IDC_ADCINFOLABEL 1040
#define IDC_ADCCOMBO 1041
#define IDC_BEVEL3 1042
#define IDC_CCDFIELDLABEL 1100 /* + field index: "ColsLabel" ... */
#define IDC_CCDFIELDVALUE 1120 /* + field index: "ColsValueLabel" ... */
#define IDC_DELAYLABEL 1140    /* + delay index: "ShutterOpenDelayLabel" ... */
#define IDC_DELAYEDIT 1150     /* + delay index: "ShutterOpenDelayEdit" ... */

/* CCD edit dialog */
#define IDC_EDITCAMERALOGO 1200
#define IDC_CCDNAMELABEL 1201
#define IDC_EDITBEVEL3 1202
#define IDC_CAUTIONSHAPE 1203
#define IDC_CAUTIONTITLELABEL 1204
#define IDC_CAUTIONINFOLABEL 1205
#define IDC_GEOMGRP 1206
#define IDC_CLOCKGRP 1207
#define IDC_FEATUREGRP 1208
#define IDC_OTHERGRP 1209
#define IDC_EDITBEVEL5 1210
#define IDC_EDITFIELDLABEL 1220 /* + field index: "ColsLabel" ... (number fields) */
#define IDC_EDITFIELD 1240      /* + field index: "ColsEdit" ... or "MPPClockingCheck" ... */

/* New CCD dialog */
#define IDC_NEWCCDNAMEGRP 1300
#define IDC_NAMEINFOLABEL 1301
#define IDC_NEWNAMEEDIT 1302
#define IDC_CCDPEDIGREEGRP 1303
#define IDC_TEMPLATERADIO 1304
#define IDC_NEWCCDCOMBO 1305
#define IDC_BLANKRADIO 1306

#endif
