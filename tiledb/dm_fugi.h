#pragma once

#include "tiledb/firebird_connection.h"
#include "tiledb/firebird_settings.h"
#include "tiledb/sql_data_set.h"

#include <functional>

// One grout database: a Firebird file in a product's "fugi" folder (the
// user's own grout base among them) or a database on a server ("fdb://"
// before the server's connection string). It tells the discovery scan the
// base's identity, from the sidecar ini when that holds the id, else from the
// INFO table, which it then writes into the ini; and it answers INFO lookups.
class TdmFugi {
public:
    using LanguageSource = std::function<int()>;

    struct TDBInfo {
        QString Name;
        QString Date;
        QString Id;
        QString Url;
        bool User = false; // the user's own grout base
    };

    explicit TdmFugi(QString fileName, TFirebirdSettings settings = TFirebirdSettings::Load(),
                     LanguageSource language = UserLanguageNumber);
    virtual ~TdmFugi() = default;

    // Connects to FileName and opens the INFO rows of the user's language,
    // or of English, or of Polish. Raises EDatabaseError when the database
    // cannot be reached, the account is refused, IMAGES or INFO are missing,
    // or a server may not be given the remote account.
    bool OpenDB();
    // Only ".fdb" and ".ini" paths (any letter case) have an identity; the
    // sidecar ini answers when it holds IDBAZY. Otherwise the database is
    // opened, stays connected, and the ini gets what was read.
    TDBInfo GetDBInfo(const QString &path = QString());
    // The INFO value of the key (letter case counts), or the default.
    virtual QString GetInfo(const QString &key, const QString &defaultValue);

    const QString &FileName() const { return fileName_; }
    int LangId() const { return langId_; }

private:
    QString fileName_;
    TFirebirdSettings settings_;
    LanguageSource language_;
    TFirebirdConnection IBDatabase;
    TSqlDataSet Info;
    int langId_ = 0;
};
