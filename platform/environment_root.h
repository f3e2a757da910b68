#pragma once

#include <QString>

// What Windows keeps outside the program folder (registry, drive letters,
// runtime sockets) lives under one folder of our own, so that a test can move
// the whole machine into a temporary directory by setting QUILLON_ROOT.
namespace platform {

// QUILLON_ROOT, else $XDG_DATA_HOME/quillon, else ~/.local/share/quillon.
// Created with mode 0700 on first use; an existing folder keeps its mode.
// Never ends with "/".
QString EnvironmentRoot();
// The same folder's name, nothing created.
QString EnvironmentRootPath();

// Folder of the window-message sockets: $XDG_RUNTIME_DIR/quillon when that
// variable is set, else <root>/run; created with mode 0700 when missing.
QString RuntimeFolder();
// The same folder's name, nothing created: only a listener makes the folder,
// since one made by whoever merely looks for a window (another user, root)
// would be closed to the user whose window listens there.
QString RuntimeFolderPath();

// Creates the folder and its parents; the last component, when created
// here, gets mode 0700. An existing folder is left as it is.
bool MakePrivateFolder(const QString &path);

} // namespace platform
