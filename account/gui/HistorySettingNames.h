#pragma once

#include <QString>

// Names of the recent-accounts history's values in the settings store.
namespace HistorySettings {
inline const QString Count = QStringLiteral("TailleHistorique");
inline const QString EntryPrefix = QStringLiteral("Emplacement");
} // namespace HistorySettings
