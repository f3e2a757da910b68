#include "connection/download_md5.h"
#include "connection/md5_file.h"
#include "connection/ruv_dm.h"

#include <chrono>
#include <thread>

QString TRuvDM::Md5OfFile(const QString &path, bool useWorker)
{
    // A download that hashed the file as it wrote it spares reading it back.
    if (QString recorded = RecordedDownloadMd5(path); !recorded.isEmpty())
        return recorded;
    const QString remembered = StatusText();
    const int total = Md5Total, index = Md5Index;
    const QString counter = total > 0 && index > 0 ? QStringLiteral(" [%1/%2]").arg(index).arg(total) : QString();
    SetStatusText(UserText(144) + counter);
    QString digest;
    if (useWorker) {
        TCheckMd5Thread worker;
        worker.SetFileName(path);
        worker.Resume();
        // The caller's window stays alive while the worker reads the file.
        while (!worker.Finished()) {
            PumpMessages();
            if (OnIdle)
                OnIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        digest = worker.GetResult();
    } else {
        digest = Md5HexOfFile(path);
    }
    SetStatusText(remembered);
    return digest;
}
