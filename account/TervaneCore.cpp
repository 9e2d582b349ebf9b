/*
 * Ties the account and the address book together, the account holding a pointer to the book and
 * the book getting the store root through a callback, and works out the default store root.
 */
#include "account/TervaneCore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

TervaneCore::TervaneCore(UserInterface* ui, const QString& storeRoot)
    : Compte(ui, MainConsole, storeRoot), Carnet([this] { return Compte.StoreRoot; }, &MainConsole) {
    Compte.Carnet = &Carnet;
}

QString TervaneCore::DefaultStoreRoot() {
    QString root = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty()) {
        root = data;
    }
    return QDir::cleanPath(root + QStringLiteral("/Tervane"));
}
