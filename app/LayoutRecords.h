#pragma once

#include "addressbook/gui/AddressBookLayoutRecord.h"

// Window layout kept for the whole run and written to the settings store only
// when the main window goes: message windows and the address book dialog are
// made and destroyed many times, the store is read and written once.

struct MessageWindowGeometryRecord {
    int Top = 0;
    int Left = 0;
    int Height = 0;
    int Width = 0;
    bool Known = false;
};

extern MessageWindowGeometryRecord MessageWindowGeometry;
extern AddressBookLayoutRecord AddressBookLayout;
// The interface language: it only chooses the title word of a new account.
extern bool French;
