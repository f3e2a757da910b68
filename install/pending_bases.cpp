// The registry record of the databases chosen for this program, the report of
// the choice to the server, and the last-update decision at the end of a run.
#include "install/download_manager.h"

#include "connection/form_value.h"
#include "connection/remote_base.h"
#include "connection/ruv_dm.h"
#include "environment/last_update.h"
#include "environment/url_table.h"
#include "platform/registry.h"
#include "products/aplikacja.h"


#include <algorithm>
#include <optional>

namespace {

// Name of the value holding the entry count; entry i of the record is the pair of values
// FolderValue(i) and BasesValue(i).
const QString kAppNumber = QStringLiteral("AppNumber");

QString FolderValue(int index)
{
    return QStringLiteral("BasesForApp%1").arg(index);
}

QString BasesValue(int index)
{
    return QStringLiteral("BasesToInstall%1").arg(index);
}

// Each half is empty when its registry value is absent, which is different from a value that holds
// an empty string.
struct RecordEntry {
    std::optional<QString> folder;
    std::optional<QString> bases;
};

void Log(const QString &line)
{
    // Logs only while RuvDM exists; otherwise the line is dropped.
    if (RuvDM)
        RuvDM->Log(line);
}

std::optional<QString> ReadOptionalString(TRegistry &reg, const QString &name)
{
    if (!reg.ValueExists(name))
        return std::nullopt;
    return reg.ReadString(name);
}

// The entries of the record; empty when there is no record, and also when it
// is damaged (a value of the wrong type, a count that is no count), which is
// logged: a record that cannot be read holds nothing to install.
std::vector<RecordEntry> ReadRecord()
{
    const QString problem = platform::RegistryStoreProblem(HKEY_CURRENT_USER);
    if (!problem.isEmpty()) {
        Log(QStringLiteral("Zapis baz do instalacji uszkodzony, pominiety: ") + problem);
        return {};
    }
    TRegistry reg(HKEY_CURRENT_USER);
    try {
        if (!reg.OpenKeyReadOnly(QLatin1Char('\\') + kBasesInstallKey) || !reg.ValueExists(kAppNumber))
            return {};
        const int count = reg.ReadInteger(kAppNumber);
        // A count above the number of values in the key cannot be backed by entries. For example,
        // an AppNumber of 5 beside only 3 values is thrown, logged and read as no record.
        if (count < 0 || count > reg.GetValueNames().size())
            throw ERegistryException(QStringLiteral("%1 %2").arg(kAppNumber).arg(count));
        std::vector<RecordEntry> entries(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            entries[std::size_t(i)] = {ReadOptionalString(reg, FolderValue(i)), ReadOptionalString(reg, BasesValue(i))};
        return entries;
    } catch (const ERegistryException &error) {
        Log(QStringLiteral("Zapis baz do instalacji uszkodzony, pominiety: ") + error.Message());
        return {};
    }
}

bool HasRecord()
{
    TRegistry reg(HKEY_CURRENT_USER);
    return reg.OpenKeyReadOnly(QLatin1Char('\\') + kBasesInstallKey) && reg.ValueExists(kAppNumber);
}

// An entry whose bases value is missing never counts as this folder's entry.
bool IsEntryOf(const RecordEntry &entry, const QString &folder)
{
    return entry.folder && *entry.folder == folder && entry.bases;
}

template <typename Change>
void ChangeRecord(Change change)
{
    // Opens the key with creation allowed; a registry error is logged and never leaves this
    // function.
    TRegistry reg(HKEY_CURRENT_USER);
    try {
        if (reg.OpenKey(QLatin1Char('\\') + kBasesInstallKey, true))
            change(reg);
    } catch (const ERegistryException &error) {
        Log(error.Message());
    }
}

bool IsChosen(const TRemoteBase &base)
{
    // A base with InstallChoice 2, or with any State text, is left out of both the record and the
    // report.
    return base.InstallChoice != 2 && base.State.isEmpty();
}

bool HasBaseList()
{
    return RuvDM && !RuvDM->RemoteBases.empty() && RuvDM->IsOnline();
}

} // namespace

QString TDownloadManager::BuildBasesToInstallText() const
{
    if (!HasBaseList())
        return {};
    QString text;
    const auto &bases = RuvDM->RemoteBases;
    for (std::size_t i = 0; i < bases.size(); ++i) {
        if (!IsChosen(*bases[i]))
            continue;
        // Each chosen base is written as its ID followed by 'a' when InstallChoice is 1, else 'r'.
        // For example, ID 4 with choice 1 and ID 7 with choice 0, as the last base of the list,
        // give "4a.7r".
        text += QString::number(bases[i]->ID) + (bases[i]->InstallChoice == 1 ? u'a' : u'r');
        if (i + 1 < bases.size())
            text += QLatin1Char('.');
    }
    return text;
}

QString TDownloadManager::BuildBasesReport() const
{
    if (!HasBaseList())
        return {};
    QStringList parts;
    for (const auto &base : RuvDM->RemoteBases) {
        if (IsChosen(*base)) {
            QString name = base->GetDisplayName();
            // An '&' in the name becomes 'A' before encoding, so that no name can add a field to
            // the report joined by '&' below.
            parts.append(QStringLiteral("bases[") + EncodeFormValue(name.replace(QLatin1Char('&'), QLatin1Char('A')), true) +
                         QStringLiteral("]=") + EncodeFormValue(base->GetTimeText(), true));
        }
    }
    return parts.join(QLatin1Char('&'));
}

void TDownloadManager::SendBasesReport(const QString &report)
{
    const QString id = RuvDM ? RuvDM->ClientId : QString();
    // Nothing is posted without a client id, for the id "XXXXX", or when no base is chosen.
    if (id.isEmpty() || id == QStringLiteral("XXXXX") || report.isEmpty())
        return;
    RuvDM->PostForm(UrlSaveBases, QStringLiteral("ucid=") + EncodeFormValue(id, false) + QLatin1Char('&') + report);
}

void TDownloadManager::SaveBasesToInstall()
{
    const QString text = BuildBasesToInstallText();
    const QString folder = GetExeDir();
    const bool record = HasRecord();
    // Without a record, the entry is appended at index 0.
    const std::vector<RecordEntry> entries = record ? ReadRecord() : std::vector<RecordEntry> {};
    ChangeRecord([&](TRegistry &reg) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (IsEntryOf(entries[i], folder)) {
                // This folder's entry is overwritten in place, even with empty text, and the count
                // stays unchanged.
                reg.WriteString(BasesValue(int(i)), text);
                return;
            }
        }
        // A damaged record is started afresh.
        const int count = int(entries.size());
        reg.WriteString(BasesValue(count), text);
        reg.WriteString(FolderValue(count), folder);
        reg.WriteInteger(kAppNumber, count + 1);
    });
    SendBasesReport(BuildBasesReport());
}

QString TDownloadManager::LoadBasesToInstall() const
{
    const QString folder = GetExeDir();
    for (const RecordEntry &entry : ReadRecord()) {
        if (IsEntryOf(entry, folder))
            return *entry.bases;
    }
    return {};
}

void TDownloadManager::RemoveBasesToInstall()
{
    const QString folder = GetExeDir();
    const std::vector<RecordEntry> entries = ReadRecord();
    const bool removed = std::any_of(entries.begin(), entries.end(),
                                     [&](const RecordEntry &entry) { return IsEntryOf(entry, folder); });
    if (!removed)
        return;
    // Compacts the record: both values of every entry with bases are deleted, and the entries that
    // are kept are rewritten from index 0. For example, entries A, this folder, B become A at
    // index 0 and B at index 1, with a count of 2.
    ChangeRecord([&](TRegistry &reg) {
        std::vector<RecordEntry> kept;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].bases)
                continue;
            if (!IsEntryOf(entries[i], folder))
                kept.push_back(entries[i]);
            reg.DeleteValue(BasesValue(int(i)));
            reg.DeleteValue(FolderValue(int(i)));
        }
        reg.WriteInteger(kAppNumber, int(kept.size()));
        for (std::size_t j = 0; j < kept.size(); ++j) {
            reg.WriteString(BasesValue(int(j)), *kept[j].bases);
            reg.WriteString(FolderValue(int(j)), kept[j].folder.value_or(QString()));
        }
    });
}

std::vector<std::pair<int32_t, int32_t>> TDownloadManager::ParseBasesToInstall(const QString &text)
{
    std::vector<std::pair<int32_t, int32_t>> chosen;
    const QStringList parts = text.split(QLatin1Char('.'));
    // Parts are read from last to first, so the result is in reverse order. For "4a.7r", "7r" is
    // cut before 'r' to "7", giving (7, 0); "4a" has no 'r', so left(-1) keeps it whole, and the
    // cut at 'a' gives (4, 1). The result is [(7, 0), (4, 1)].
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        QString id = part->left(part->indexOf(QLatin1Char('r')));
        const qsizetype archive = id.indexOf(QLatin1Char('a'));
        id = id.left(archive);
        bool ok = false;
        const int32_t number = id.toInt(&ok);
        // A part without a number, such as an empty one, is skipped.
        if (ok)
            chosen.emplace_back(number, archive >= 0 ? 1 : 0);
    }
    return chosen;
}

bool TDownloadManager::HasRequiredBasesPending() const
{
    if (!HasBaseList())
        return false;
    return std::any_of(RuvDM->RemoteBases.begin(), RuvDM->RemoteBases.end(), [](const auto &base) {
        // Only bases marked Force can hold back the last-update state.
        return base->Force && (base->IsDownloadPending() || base->IsInstallPending());
    });
}

int TDownloadManager::GetUpdateState() const
{
    const TAplikacja *product = GetCurrentApplication();
    // 2 means the state cannot be judged: there is no checked product, or no base list. 1 means
    // files or bases are still pending. 0 means all is done.
    if (!product || !product->IsChecked())
        return 2;
    for (const TRemoteFile &file : product->FilesToUpdate) {
        if (!file.IsDownloaded() || !file.IsInstalled())
            return 1;
    }
    if (!RuvDM || RuvDM->RemoteBases.empty())
        return 2;
    // A record that still names bases for this folder counts as pending.
    if (!LoadBasesToInstall().isEmpty() || HasRequiredBasesPending())
        return 1;
    return 0;
}

void TDownloadManager::RecordLastUpdate()
{
    switch (GetUpdateState()) {
    case 0:
        SaveLastUpdate();
        break;
    case 1:
        DeleteLastUpdate();
        break;
    // On state 2 the stored last update is left as it stands.
    default:
        break;
    }
}
