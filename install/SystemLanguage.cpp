/*
 * Picks the installer's starting language from the locale variables; an empty variable counts as
 * unset.
 */
#include "install/SystemLanguage.h"

#include <QByteArray>
#include <QtGlobal>

bool SystemLanguage::SystemIsFrench() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(variable);
        if (!value.isEmpty()) {
            return value.startsWith("fr");
        }
    }
    return true;
}
