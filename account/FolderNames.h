#pragma once

#include <QString>

// The names of an account's standard folders: the directories of its part
// of the mail store, and the names the folder pane shows. Everything that
// names a folder takes the name from here.
namespace FolderNames {
inline const QString Inbox = QStringLiteral("Réception");
inline const QString Sent = QStringLiteral("Envoyés");
inline const QString Drafts = QStringLiteral("Brouillons");
inline const QString Trash = QStringLiteral("Corbeille");
// The messages of unknown senders a reception keeps when no redirect
// address is set, instead of deleting them on the server.
inline const QString Junk = QStringLiteral("Indésirables");
// The forwards of unknown senders' messages, waiting to be sent.
inline const QString Transit = QStringLiteral("Transit");
// The message windows' temporary files; never a folder of messages.
inline const QString Temp = QStringLiteral("temp");
} // namespace FolderNames
