// Older installations named the universal furniture folder with blanks; the
// design programs look for it under the newer name, and their palette files
// name the folder the way Windows writes it, with backslashes.
#include "install/download_manager.h"

#include "install/file_walk.h"
#include "platform/regular_file.h"
#include "platform/safe_path.h"

#include <QFileInfo>

namespace {

const QString kOldFolder = QStringLiteral("WYPOSAZENIE_WNETRZ - BAZA UNIWERSALNA");
const QString kNewFolder = QStringLiteral("WYPOSAZENIE_WNETRZ-BAZA_UNIWERSALNA");
const QString kAddOns = QStringLiteral("dodatki");
// Palette files are lists of a few thousand short lines at most.
constexpr qint64 kMaxPaletteBytes = 16 * 1024 * 1024;

// The palette files are 8-bit text; the search texts are plain ASCII, so
// their bytes match whatever code page the file is in.
QByteArray ReplaceFirstInEachLine(const QByteArray &text, const QByteArray &oldText, const QByteArray &newText,
                                  bool &changed)
{
    QByteArray result;
    result.reserve(text.size());
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype newline = text.indexOf('\n', start);
        const qsizetype end = newline < 0 ? text.size() : newline + 1;
        QByteArray line = text.mid(start, end - start);
        const qsizetype found = line.indexOf(oldText);
        if (found >= 0) {
            line.replace(found, oldText.size(), newText);
            changed = true;
        }
        result += line;
        start = end;
    }
    return result;
}

} // namespace

void TDownloadManager::RenameUniversalFurnitureFolder()
{
    const QString root = platform::WithTrailingSlash(ProductFolder());
    const auto oldFolder = platform::ResolveCaseInsensitive(root, kAddOns + QLatin1Char('/') + kOldFolder);
    if (!oldFolder || !QFileInfo(*oldFolder).isDir() || QFileInfo(*oldFolder).isSymLink())
        return;
    const QString newFolder = QFileInfo(*oldFolder).path() + QLatin1Char('/') + kNewFolder;
    if (fileOp_.PathExists(newFolder) || !fileOp_.Rename(*oldFolder, newFolder, false))
        return;
    const QString separator = QStringLiteral("\\");
    ReplaceInPalFiles(newFolder, kAddOns + separator + kOldFolder, kAddOns + separator + kNewFolder);
}

void TDownloadManager::ReplaceInPalFiles(const QString &path, const QString &oldText, const QString &newText)
{
    VisitFilesWithSuffix(path, QStringLiteral("pal"),
                         [&](const QString &file) { ReplaceInTextFile(file, oldText, newText); });
}

void TDownloadManager::ReplaceInTextFile(const QString &path, const QString &oldText, const QString &newText)
{
    if (oldText.isEmpty())
        return;
    // Rewritten whole or not at all: a file past the cap is left as it is.
    const platform::RegularFile file = platform::ReadRegularFile(path, kMaxPaletteBytes);
    if (file.status != platform::FileRead::Read || !file.whole) {
        if (file.status != platform::FileRead::Missing)
            fileOp_.Log(QStringLiteral("Pominięto ") + path + QStringLiteral(": ") + file.problem);
        return;
    }
    bool changed = false;
    const QByteArray rewritten = ReplaceFirstInEachLine(file.bytes, oldText.toLatin1(), newText.toLatin1(), changed);
    if (!changed)
        return;
    if (!fileOp_.WriteFileBelow(ProductFolder(), path, rewritten))
        fileOp_.Log(QStringLiteral("Nie można zapisać ") + path);
}
