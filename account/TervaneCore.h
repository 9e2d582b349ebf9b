#pragma once

#include "account/TCompte.h"
#include "addressbook/AddressBook.h"
#include "console/TConsole.h"

#include <QString>

class UserInterface;

// The program's core: the diagnostics logger, the open account (which holds
// the store root) and the address book that decides who reaches the inbox.
// The program's entry builds one and hands it to the windows; a test builds
// one on a temporary store root. Nothing of it is process-wide.
class TervaneCore {
public:
    // ui: where the core's message boxes go; null drops them.
    explicit TervaneCore(UserInterface* ui, const QString& storeRoot = DefaultStoreRoot());
    TervaneCore(const TervaneCore&) = delete;
    TervaneCore& operator=(const TervaneCore&) = delete;

    // The user's data directory, "Tervane" in it; beside the executable when
    // the system names none.
    static QString DefaultStoreRoot();

    const QString& StoreRoot() const { return Compte.StoreRoot; }

    // Declared in the order they depend on each other: the account logs to
    // the console, the book lives in the account's store root.
    TConsole MainConsole;
    TCompte Compte;
    AddressBook Carnet;
};
