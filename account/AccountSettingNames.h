#pragma once

#include <QString>

// Names of the account file's section and keys, and of the account object's
// entries in the settings store.
namespace AccountFileKeys {
inline const QString Section = QStringLiteral("General");
inline const QString NomPresente = QStringLiteral("NomPresente");
inline const QString Adresse = QStringLiteral("Adresse");
inline const QString NomDuCompte = QStringLiteral("NomDuCompte");
inline const QString Password = QStringLiteral("Password");
inline const QString ServeurPop3 = QStringLiteral("ServeurPop3");
inline const QString ServeurSmtp = QStringLiteral("ServeurSmtp");
inline const QString Redirection = QStringLiteral("Redirection");
inline const QString Dictionnaire = QStringLiteral("Dictionnaire");
inline const QString Authentification = QStringLiteral("Authentification");
// How each server's connection is protected (0 none, 1 STARTTLS, 2 SSL/TLS)
// and its port (0: the usual one of that protection); a file without them
// has neither, and its servers are reached in clear on the old ports.
inline const QString SecuritePop3 = QStringLiteral("SecuritePop3");
inline const QString PortPop3 = QStringLiteral("PortPop3");
inline const QString SecuriteSmtp = QStringLiteral("SecuriteSmtp");
inline const QString PortSmtp = QStringLiteral("PortSmtp");
// Days a message stays in "Indésirables" before the account's opening
// deletes it; 0 keeps them.
inline const QString JoursIndesirables = QStringLiteral("JoursIndesirables");
} // namespace AccountFileKeys

namespace AccountSettings {
// The key that scrambles stored passwords; 36 letters.
inline const QString PasswordKey = QStringLiteral("PasswordKey");
inline const QString DefaultPasswordKey = QStringLiteral("KqWzRtYpLmNbVcXsDfGhJkAeUiOoPlMnBvCx");
} // namespace AccountSettings
