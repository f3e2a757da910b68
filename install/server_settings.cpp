// TServerSettings, the update7-general.php reply; dates only as yyyy-mm-dd[ hh:nn:ss]; the
// offered program's size and MD5 from QuillonSize and QuillonMD5 beside QuillonUrl.
#include "install/server_settings.h"

#include "connection/my_ini_file.h"

namespace {

QString Value(const TMyIniFile &reply, int section, const char *key)
{
    return reply.ReadString(QStringLiteral("value%1").arg(section), QString::fromLatin1(key), {}).trimmed();
}

int32_t IntegerOr(const QString &text, int32_t fallback)
{
    bool ok = false;
    const int32_t value = text.toInt(&ok);
    return ok ? value : fallback;
}

// A switch the server can turn on but not off again within a run.
void RaiseSwitch(bool &field, const QString &text)
{
    if (IntegerOr(text, 0) != 0)
        field = true;
}

void ReadDate(QDateTime &field, const QString &text, const char *key,
              const std::function<void(const QString &)> &log)
{
    if (text.isEmpty())
        return;
    const QDateTime date = ParseServerDate(text);
    if (date.isValid())
        field = date;
    else if (log)
        log(QStringLiteral("Server settings: %1 \"%2\" is no date, kept as it was").arg(QLatin1String(key), text));
}

} // namespace

QDateTime ParseServerDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    QDateTime date = QDateTime::fromString(trimmed, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!date.isValid())
        date = QDateTime(QDate::fromString(trimmed, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return date;
}

void TServerSettings::Read(const TMyIniFile &reply, const std::function<void(const QString &)> &log)
{
    MaxDownload = IntegerOr(Value(reply, 1, "MaxDownload"), -1);
    CurrentDownload = IntegerOr(Value(reply, 2, "CurrentDownload"), -1);
    UpdateId = IntegerOr(Value(reply, 3, "UpdateId"), -1);
    InfoTime = IntegerOr(Value(reply, 4, "InfoTime"), -1);
    BannersId = IntegerOr(Value(reply, 5, "BannersId"), -1);
    ReadDate(LicenseDate, Value(reply, 6, "LicenseDate"), "LicenseDate", log);
    RaiseSwitch(SkipBases, Value(reply, 7, "SkipBases"));
    RaiseSwitch(SkipFiles, Value(reply, 8, "SkipFiles"));
    NoDelay = IntegerOr(Value(reply, 9, "NoDelay"), 0) != 0;
    ReadDate(QuillonDate, Value(reply, 10, "QuillonDate"), "QuillonDate", log);
    QuillonUrl = reply.ReadString(QStringLiteral("value11"), QStringLiteral("QuillonUrl"), {});
    // The release's size and MD5 sit beside its address: a program fetched
    // from the settings runs only once both are checked.
    QuillonExpected = ExpectedFile::FromSection(reply, QStringLiteral("value11"), QStringLiteral("QuillonSize"),
                                                QStringLiteral("QuillonMD5"));
    RaiseSwitch(ClearLogs, Value(reply, 12, "ClearLogs"));
    DirVer3I6 = reply.ReadString(QStringLiteral("value13"), QStringLiteral("DIRVer3I6"), {});
}
