#pragma once

#include <QStringList>

// What an installation put in and what it could not, by the names the user
// saw in the update tree.
struct TInstallResult {
    QStringList installed;
    QStringList failed;

    void Add(const TInstallResult &other)
    {
        installed += other.installed;
        failed += other.failed;
    }
};
