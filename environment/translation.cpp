#include "environment/translation.h"

#include "environment/general_mod.h"
#include "environment/line_break_escapes.h"
#include "environment/text_table.h"
#include "platform/debug_trace.h"
#include "platform/safe_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TXMLTlumaczenie *TLUM = nullptr;

namespace {

constexpr int kEnglish = 1;
constexpr int kPolish = 0;
// A length beyond this is no text of ours.
constexpr int32_t kMaxTextBytes = 1024 * 1024;

} // namespace

TXMLTlumaczenie::TXMLTlumaczenie(const QString &folder, const QString &nameSpace, const QString &databaseName,
                                 TGeneralMod *general)
    : general_(general ? general : GeneralMod)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    Folder = platform::WithTrailingSlash(folder);
    QDir().mkpath(Folder + QStringLiteral("TEMP"));
    const QString library = QString::fromLatin1(kTextLibraryName);
    library_.Load(Folder + library, Folder + QStringLiteral("TEMP/") + library);
    path_ = QFile::encodeName(Folder + databaseName);
    nameSpace_ = nameSpace.toLatin1();
    Db.Path = path_.constData();
    Db.NameSpace = nameSpace_.constData();
    Db.Language = 0;
    platform::OutputDebugString(Folder + databaseName);
}

TXMLTlumaczenie::~TXMLTlumaczenie()
{
    if (IsOpen && library_.CloseDB)
        library_.CloseDB(&Db);
}

bool TXMLTlumaczenie::LoadLanguages()
{
    ReadLanguages(ReadLanguageFile());
    OpenDatabase();
    if (!IsOpen && !Domyslny.isEmpty() && general_)
        general_->LoadBuiltInTexts(Domyslny);
    return IsOpen;
}

// Without jezyk.ini the user chooses a language, and the choice writes the
// file. When it still cannot be written after a few rounds the last choice
// is used for this run only, as is a choice that asks nobody.
TProfileIni TXMLTlumaczenie::ReadLanguageFile()
{
    const QString path = Folder + QStringLiteral("jezyk.ini");
    ILanguageChoice *choice = choice_ ? choice_ : DefaultLanguageChoice();
    if (choice && !choice->AsksTheUser() && !QFileInfo::exists(path))
        return LanguageFileFor(choice->Choose(path));
    int shown = 0;
    int chosen = -1;
    for (; choice && shown < kMaxChoiceShows && !QFileInfo::exists(path); ++shown) {
        chosen = choice->Choose(path);
        // Nobody chose: the run is ending.
        if (chosen < 0)
            break;
    }
    if (QFileInfo::exists(path))
        return TProfileIni(path);
    if (shown == 0 || chosen < 0)
        return TProfileIni();
    DebugTrace("tlumaczenie", __LINE__, QStringLiteral("cannot write ") + path);
    return LanguageFileFor(chosen);
}

void TXMLTlumaczenie::ReadLanguages(const TProfileIni &ini)
{
    const QString section = QString::fromLatin1(kLanguageSection);
    int count = ini.ReadInteger(section, QStringLiteral("ile"), 0);
    if (count == 0)
        count = 10;
    count = std::min(count, kMaxLanguages);
    Domyslny = ini.ReadString(section, QStringLiteral("domyslny"), QString());
    Jezyki.clear();
    for (int i = 0; i < count; ++i) {
        const QString key = QStringLiteral("lang%1").arg(i);
        Jezyki.push_back({i, key, ini.ReadString(section, key, QString())});
    }
    for (const TJezyki &language : Jezyki) {
        if (language.Key == Domyslny) {
            Db.Language = language.Index;
            break;
        }
    }
}

void TXMLTlumaczenie::OpenDatabase()
{
    if (!Db.Path || !QFileInfo(QFile::decodeName(path_)).isFile() || !library_.OpenDB)
        return;
    IsOpen = TryOpen(Db.Language) || TryOpen(kEnglish) || TryOpen(kPolish);
}

bool TXMLTlumaczenie::TryOpen(int32_t language)
{
    Db.Language = language;
    return library_.OpenDB(&Db) != 0;
}

QString TXMLTlumaczenie::GetText(int number) const
{
    if (!IsOpen) {
        const TGeneralMod *general = general_ ? general_ : GeneralMod;
        return general ? ExpandLineBreakEscapes(general->GetBuiltInText(number)) : QString();
    }
    QString text = LibraryText(number);
    if (text.isEmpty())
        text = StringTableText(number);
    if (text.isEmpty())
        text = QStringLiteral("No translation");
    return text;
}

QString TXMLTlumaczenie::LibraryText(int number) const
{
    if (!library_.GetTextLength || !library_.GetText)
        return {};
    // The library only reads the record.
    auto *db = const_cast<TTextDatabase *>(&Db);
    const int32_t length = library_.GetTextLength(db, number);
    if (length <= 0 || length > kMaxTextBytes)
        return {};
    QByteArray buffer(length + 1, '\0');
    library_.GetText(db, buffer.data(), number);
    // The library's texts are UTF-8, so Russian comes out as Cyrillic where
    // the 8-bit Windows code page would have had no letters for it.
    return QString::fromUtf8(buffer.constData());
}
