#pragma once

#include "connection/http_client.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>

class TRuvDM;

// One item of a usage request: the counters of one entry of the store.
struct UsageItem {
    int index = 0;
    QString name;
    QString date;
    QString count;
    int key = 0;
    // The item as the server's budget counts it: "&names[i]=...&types[i]=k".
    QString RawText() const;
    // The same with each value folded, its quotes doubled and percent-encoded.
    QString EncodedText(bool fold) const;
};

// Builds the report's requests from the store at `storePath` and hands each
// body to `post`. Returns normally when the store was read to its end;
// throws when it could not be read. `cancelled` is asked between requests.
void BuildUsageReport(const QString &storePath, const QString &clientId, int urlLength,
                      const std::function<void(const QString &body)> &post,
                      const std::function<bool()> &cancelled = {});

// Sends the usage counters once per run on a thread of its own.
class TSendUsageThread {
public:
    TSendUsageThread(TRuvDM &dm, QString clientId, QString storePath = {});
    ~TSendUsageThread();
    TSendUsageThread(const TSendUsageThread &) = delete;
    TSendUsageThread &operator=(const TSendUsageThread &) = delete;

    void Resume();
    // Sends no further request after the one under way, then waits.
    void StopAndWait();
    void WaitFor();
    bool Finished() const { return finished_; }

    QString ClientId;

private:
    void Execute();
    void SendUsage();

    TRuvDM &dm_;
    ProxyParams proxy_;   // taken on the creating thread
    QString storePath_;
    std::atomic<bool> cancelled_ {false};
    std::atomic<bool> finished_ {false};
    std::thread thread_;
};

extern TSendUsageThread *SendThread;

// The connection module's end: waits for a running report and deletes it.
void WaitForUsageReport();
