#pragma once

#include <QString>

// Registry places and log lines of the finalisation of a product. The texts
// are read by the people who support the products and stay as they always
// were, misspelling included.

// Desktop icons made once per product, and the viewer's links per product;
// current user.
inline const QString kIcosKey = QStringLiteral("SOFTWARE\\VELDMARK\\Ruvenna7\\Icos");
inline const QString kIcosObKey = QStringLiteral("SOFTWARE\\VELDMARK\\Ruvenna7\\IcosOb");

inline const QString kDefaultIDavFailed = QStringLiteral("Couldn't write the defailtIDav to registry");
inline const QString kFinalizingFailed = QStringLiteral("Finalizing the program installation couldn't be initialized");
inline const QString kMenuItemFailed = QStringLiteral("Didn't manage to add the start menu item for: ");
inline const QString kMenuItemWarning = QStringLiteral("Warning: wasn't able to install reference to the: ");
inline const QString kFileMissing = QStringLiteral("Warning: no file that probably should be here: ");

// One line in the environment module's installation log, when it exists.
void LogInstallation(const QString &line);

// `relative` below `folder`, matched without regard to letter case as the
// products' files are named on the system they come from; "" when refused.
QString ProductFile(const QString &folder, const QString &relative);
// A file (not a folder) is there; false for "".
bool FileExists(const QString &path);
