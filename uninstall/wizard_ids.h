// Numbers shared by Uninstall's resources and its code: the strings of the string table, and
// the controls of the pages. A page's static text shows the string of its own number.
#ifndef TF_UNINSTALL_WIZARD_IDS_H
#define TF_UNINSTALL_WIZARD_IDS_H

#define WIZARD_STRING_CAPTION 1
#define WIZARD_STRING_STOP 2
#define WIZARD_STRING_NO_CLASS 3
#define WIZARD_STRING_RUNNING 4
#define WIZARD_STRING_LEFT 5
#define WIZARD_STRING_INCOMPLETE 6
#define WIZARD_STRING_AGAIN 7
#define WIZARD_STRING_NO_SCRIPT 8

#define WIZARD_BACK 1017

#endif
