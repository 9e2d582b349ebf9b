#pragma once

#include <QString>

// Names of the main window's values in the settings store.
namespace LayoutSettings {
inline const QString Height = QStringLiteral("Height");
inline const QString Left = QStringLiteral("Left");
inline const QString Top = QStringLiteral("Top");
inline const QString Width = QStringLiteral("Width");
inline const QString Col0 = QStringLiteral("Col0");
inline const QString Col1 = QStringLiteral("Col1");
inline const QString Col2 = QStringLiteral("Col2");
inline const QString ListViewWidth = QStringLiteral("ListViewWidth");
inline const QString ListViewStyle = QStringLiteral("ListViewStyle");
// The message list's last chosen sort: the column (-1: none) and whether it
// goes up (written 0 or 1).
inline const QString ListSortColumn = QStringLiteral("ListSortColumn");
inline const QString ListSortAscending = QStringLiteral("ListSortAscending");
inline const QString rHeight = QStringLiteral("rHeight");
inline const QString rLeft = QStringLiteral("rLeft");
inline const QString rTop = QStringLiteral("rTop");
inline const QString rWidth = QStringLiteral("rWidth");
inline const QString aHeight = QStringLiteral("aHeight");
inline const QString aLeft = QStringLiteral("aLeft");
inline const QString aTop = QStringLiteral("aTop");
inline const QString aWidth = QStringLiteral("aWidth");
inline const QString aCarnetWidth = QStringLiteral("aCarnetWidth");
inline const QString aCol0 = QStringLiteral("aCol0");
inline const QString aPanel1Height = QStringLiteral("aPanel1Height");
inline const QString aPanel2Height = QStringLiteral("aPanel2Height");
inline const QString French = QStringLiteral("French");
// The plain-text editor of "Ouvrir le message sous wordpad": a program's
// path or a name found on PATH; without it, the first usual editor found.
inline const QString EditeurTexte = QStringLiteral("EditeurTexte");
// Under the machine-wide key, in lower case.
inline const QString MachineFrench = QStringLiteral("french");
} // namespace LayoutSettings
