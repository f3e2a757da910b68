/*
 * Turns the usage counters of the store into form-encoded requests and sends them on a thread of
 * its own. BuildUsageReport loads the store key by key, makes a UsageItem of each entry and packs
 * the items into bodies under a length budget, handing each body to a post callback.
 * TSendUsageThread runs SendUsage once: it sets the store aside, posts through the data module and
 * deletes the store after full delivery. WaitForUsageReport joins and deletes the global
 * SendThread.
 */
#include "connection/usage_report.h"

#include "connection/form_value.h"
#include "connection/ruv_dm.h"
#include "connection/my_ini_file.h"
#include "connection/usage_counter_store.h"
#include "environment/url_table.h"
#include "platform/ansi_codepage.h"
#include "platform/debug_trace.h"
#include "platform/exceptions.h"

#include <QFile>

TSendUsageThread *SendThread = nullptr;

namespace {

// The length a request's URL and its items may take together; the URL's length comes off it before
// the first item.
constexpr int kBudget = 512;
constexpr int kManagerKey = 7;

// Round-trips the store's text through the ANSI code page, so a value carries only what that code
// page can hold.
QString ThroughCodePage(const QString &text)
{
    return platform::FromAnsi(platform::ToAnsi(text));
}

// Every request body starts with the client id: "ucid=", the encoded id, then "&".
QString Prefix(const QString &clientId)
{
    return QStringLiteral("ucid=") + EncodeFormValue(clientId, false) + QLatin1Char('&');
}

QString Render(const std::vector<UsageItem> &items, bool fold)
{
    QString body;
    for (const UsageItem &item : items)
        body += item.EncodedText(fold);
    return body;
}

struct ManagerName {
    const char *date;
    const char *suffix;
};
// Counters of key 7 that are reported: an entry named "Manager" with the date "Start" is sent as
// "Manager-Open", "End" as "Manager-Close" and "NewProject" as "Manager-NewProj".
constexpr ManagerName kManagerNames[] = {{"Start", "-Open"}, {"End", "-Close"}, {"NewProject", "-NewProj"}};

} // namespace

// Concatenated rather than formatted with arg(): a value may itself hold
// "%1" or, once encoded, "%3D", which arg() would take for a placeholder.
static QString ItemText(int index, const QString &name, const QString &date, const QString &count, int key)
{
    const QString i = QString::number(index);
    // For index 3 and key 2 this gives "&names[3]=...&dates[3]=...&counts[3]=...&types[3]=2".
    return QStringLiteral("&names[") + i + QStringLiteral("]=") + name + QStringLiteral("&dates[") + i
         + QStringLiteral("]=") + date + QStringLiteral("&counts[") + i + QStringLiteral("]=") + count
         + QStringLiteral("&types[") + i + QStringLiteral("]=") + QString::number(key);
}

QString UsageItem::RawText() const
{
    return ItemText(index, name, date, count, key);
}

QString UsageItem::EncodedText(bool fold) const
{
    // Only the three values are encoded; the index and the key are digits, and the brackets stay
    // as they are.
    return ItemText(index, EncodeFormValue(name, fold), EncodeFormValue(date, fold), EncodeFormValue(count, fold), key);
}

void BuildUsageReport(const QString &storePath, const QString &clientId, int urlLength,
                      const std::function<void(const QString &)> &post, const std::function<bool()> &cancelled)
{
    ZORVDBUseCounter::CounterManager store;
    store.SetStorePath(storePath);
    const QString prefix = Prefix(clientId);
    // E.g. a 40-character URL leaves 472 for the items of the first request.
    int budget = kBudget - urlLength;
    std::vector<UsageItem> body;
    bool anyItem = false;
    int i = 0;
    // Checked before each key and each entry, so a cancelled or failed post stops the report
    // before the next request.
    auto stop = [&] { return cancelled && cancelled(); };
    for (int key = 1; key <= 12 && !stop(); ++key) {
        store.LoadKey(key);
        for (qsizetype e = 0; e < store.Names.size() && !stop(); ++e) {
            const QString name = ThroughCodePage(store.Names[e]);
            const QString date = ThroughCodePage(store.Dates[e]);
            const QString count = ThroughCodePage(store.Counts[e]);
            // Entries of key 7 never join a batched body: each nonzero Manager counter is posted
            // at once as a request of its own, with index 0 and a fixed date.
            if (key == kManagerKey) {
                for (const ManagerName &m : kManagerNames) {
                    // A count that is no number counts as 0 and is not sent.
                    const int value = TextToInt(count).value_or(0);
                    if (name == QLatin1String("Manager") && date == QLatin1String(m.date) && value != 0) {
                        const UsageItem item{0, name + QLatin1String(m.suffix), QStringLiteral("0000-00-00"),
                                             QString::number(value), kManagerKey};
                        post(prefix + item.EncodedText(false));
                    }
                }
                continue;
            }
            UsageItem item{i, name, date, count, key};
            anyItem = true;
            // Measured unencoded, so the budget counts raw text and not the longer percent-encoded
            // body.
            const int length = int(item.RawText().size());
            // An item that does not fit sends the body gathered so far and starts a new one with
            // this item at index 0. E.g. with 30 left and a 60-character item, the pending items
            // go out and 512 - 60 = 452 remain.
            if (budget - length < 0) {
                post(prefix + Render(body, true));
                item.index = 0;
                body = {item};
                budget = kBudget - length;
                i = 0;
            } else {
                body.push_back(item);
                budget -= length + 1;
            }
            ++i;
        }
        // LoadKey appends, so each key's entries are dropped before the next key is loaded.
        store.Clear();
    }
    // The last, partly filled body is sent unless the report was stopped.
    if (anyItem && !body.empty() && !stop())
        post(prefix + Render(body, true));
}

TSendUsageThread::TSendUsageThread(TRuvDM &dm, QString clientId, QString storePath)
    : ClientId(std::move(clientId)), dm_(dm), proxy_(dm.Proxy()),
      storePath_(storePath.isEmpty() ? ZORVDBUseCounter::DefaultStorePath() : std::move(storePath))
{
}

TSendUsageThread::~TSendUsageThread()
{
    StopAndWait();
}

void TSendUsageThread::Resume()
{
    // Starts the thread at most once: not while it runs, and not after Execute has finished.
    if (!thread_.joinable() && !finished_)
        thread_ = std::thread([this] { Execute(); });
}

void TSendUsageThread::StopAndWait()
{
    // Set before the join, so the thread posts no further request and the join returns after the
    // one under way.
    cancelled_ = true;
    WaitFor();
}

void TSendUsageThread::WaitFor()
{
    if (thread_.joinable())
        thread_.join();
}

void TSendUsageThread::Execute()
{
    try {
        SendUsage();
    } catch (const Exception &e) {
        // Failures are only traced; the thread still ends marked finished.
        DebugTrace("usage", __LINE__, e.Message());
    }
    finished_ = true;
}

// The store is taken aside before it is read, so counters that a design
// program writes meanwhile go into a new store for the next run. It is
// deleted only once the server took every request; a report cut short
// (offline, a refused request, the program ending) leaves its copy aside,
// and the next run sends that one first.
void TSendUsageThread::SendUsage()
{
    const QString aside = storePath_ + QStringLiteral(".sending");
    // A copy left aside by an earlier run is not overwritten: the current store stays in place and
    // the old copy is sent first.
    if (!QFile::exists(aside) && QFile::exists(storePath_) && !QFile::rename(storePath_, aside))
        throw Exception(QStringLiteral("Cannot take the usage store aside: ") + storePath_);
    const QString source = QFile::exists(aside) ? aside : storePath_;
    // Holds the result of the latest post; a false one stops the report through the cancel
    // callback.
    bool delivered = true;
    BuildUsageReport(
        source, ClientId, int(UrlSaveUsage.size()),
        [&](const QString &body) { delivered = dm_.PostForm(UrlSaveUsage, body, proxy_); },
        [&] { return cancelled_.load() || !delivered; });
    // Deleted only after a report that was not cancelled and whose every post succeeded; otherwise
    // the file stays for the next run.
    if (!cancelled_ && delivered)
        QFile::remove(source);
}

void WaitForUsageReport()
{
    if (!SendThread)
        return;
    // Every request has its time-out, which bounds this wait.
    SendThread->WaitFor();
    // The thread is already joined, so deleting it does not block; clearing the pointer makes
    // later calls return at once.
    delete SendThread;
    SendThread = nullptr;
}
