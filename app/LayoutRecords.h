#pragma once

#include "addressbook/gui/AddressBookLayoutRecord.h"
#include "message/gui/MessageWindowGeometryRecord.h"

// Window layout kept for the whole run and written to the settings store only
// when the main window goes: message windows and the address book dialog are
// made and destroyed many times, the store is read and written once.

extern MessageWindowGeometryRecord MessageWindowGeometry;
extern AddressBookLayoutRecord AddressBookLayout;
// The interface language: it only chooses the title word of a new account.
extern bool French;
