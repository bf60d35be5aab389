#pragma once
// What a dialog, a message box or a wizard ends with. The program's windows
// compare these values with each other, so every window takes them from here.

enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
    ID_WIZFINISH = 12325,  // the wizard's finish button ended it
};
