#pragma once

// Where the address book dialog stood and how its parts were sized. The
// record outlives the dialog, which is made and destroyed many times: the
// dialog takes its layout from it when made and stores it there when
// destroyed.
struct AddressBookLayoutRecord {
    int Top = 0;
    int Left = 0;
    int Height = 0;
    int Width = 0;
    int CarnetWidth = 0;
    int Col0 = 0;
    int Panel1Height = 0;
    int Panel2Height = 0;
    bool Known = false;
};
