#pragma once

#include "environment/language_choice.h"
#include "environment/text_library.h"

#include <QByteArray>
#include <QString>

#include <vector>

class TGeneralMod;

// One language listed in jezyk.ini.
struct TJezyki {
    int Index = 0;
    QString Key;  // "lang" + Index
    QString Name;
};

// User texts by number in the chosen language: from the text library while
// it has the language open, otherwise from the built-in table of the
// environment module. Created by the connection module into the global TLUM.
// GetText may be called from any thread once LoadLanguages has run.
class TXMLTlumaczenie {
public:
    // `folder` is the program's folder; `general` supplies the built-in
    // table (the global GeneralMod when null).
    TXMLTlumaczenie(const QString &folder, const QString &nameSpace, const QString &databaseName,
                    TGeneralMod *general = nullptr);
    ~TXMLTlumaczenie();
    TXMLTlumaczenie(const TXMLTlumaczenie &) = delete;
    TXMLTlumaczenie &operator=(const TXMLTlumaczenie &) = delete;

    // Reads jezyk.ini (asking the user first when it is missing) and opens
    // the database in the chosen language, else English, else Polish.
    bool LoadLanguages();
    // Never fails; while the library is open never empty.
    QString GetText(int number) const;
    void GetText(int number, QString &text) const { text = GetText(number); }
    // The program's language number; fixed after LoadLanguages.
    int32_t Language() const { return Db.Language; }

    // The language choice this object asks; the process default when null.
    void SetLanguageChoice(ILanguageChoice *choice) { choice_ = choice; }

    QString Folder;     // ends with "/"; empty when the folder did not exist
    QString Domyslny;   // key of the chosen language, e.g. "lang1"
    std::vector<TJezyki> Jezyki;
    TTextDatabase Db{};
    bool IsOpen = false;

    // A missing jezyk.ini is asked for at most this often; then the last
    // choice holds for this run only.
    static constexpr int kMaxChoiceShows = 3;
    // jezyk.ini comes from disk: more languages than this are not read.
    static constexpr int kMaxLanguages = 100;

private:
    TProfileIni ReadLanguageFile();
    void ReadLanguages(const TProfileIni &ini);
    void OpenDatabase();
    bool TryOpen(int32_t language);
    QString LibraryText(int number) const;

    TTextLibrary library_;
    QByteArray path_;
    QByteArray nameSpace_;
    TGeneralMod *general_;
    ILanguageChoice *choice_ = nullptr;
};

extern TXMLTlumaczenie *TLUM;
