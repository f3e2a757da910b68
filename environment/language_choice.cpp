/*
 * Holds the process-wide language choice and the fixed list of eight languages, whose positions
 * are the language numbers. The choice is only a pointer: whoever sets it must keep the object
 * alive, as InstallLocaleLanguageChoice does with a static instance. LanguageOfLocale turns a
 * locale into a position. FillLanguageFile turns a position into the [jezyki] section, which
 * LanguageFileFor keeps in memory and WriteLanguageFile saves to disk.
 */
#include "environment/language_choice.h"

#include <atomic>
#include <iterator>

namespace {

// Atomic so one thread can set the pointer while another reads it without a lock. It does not own
// the object.
std::atomic<ILanguageChoice *> gDefaultChoice{nullptr};

} // namespace

ILanguageChoice *DefaultLanguageChoice()
{
    return gDefaultChoice.load();
}

void SetDefaultLanguageChoice(ILanguageChoice *choice)
{
    gDefaultChoice.store(choice);
}

QStringList LanguageChoiceNames()
{
    return {QStringLiteral("Polski"), QStringLiteral("English"), QStringLiteral("Czech"),
            QStringLiteral("German"), QStringLiteral("Serb"),    QStringLiteral("Russian"),
            QStringLiteral("Croatian"), QStringLiteral("Hungarian")};
}

int LanguageOfLocale(const QLocale &locale)
{
    // In the order of the choice list.
    static const QLocale::Language kListed[] = {QLocale::Polish,  QLocale::English, QLocale::Czech,
                                                QLocale::German,  QLocale::Serbian, QLocale::Russian,
                                                QLocale::Croatian, QLocale::Hungarian};
    // kListed must keep the order of LanguageChoiceNames. For example, a German locale matches
    // position 3, "German".
    for (int position = 0; position < int(std::size(kListed)); ++position) {
        if (locale.language() == kListed[position])
            return position;
    }
    return 1;
}

int TLocaleLanguageChoice::Choose(const QString &)
{
    return LanguageOfLocale(QLocale::system());
}

void InstallLocaleLanguageChoice()
{
    // Static so the stored pointer stays valid for the rest of the process. Repeated calls store
    // the same object.
    static TLocaleLanguageChoice choice;
    SetDefaultLanguageChoice(&choice);
}

// Keys in the order they are written: domyslny, ile, lang0 ... lang7.
void FillLanguageFile(TProfileIni &ini, int position)
{
    const QString section = QString::fromLatin1(kLanguageSection);
    const QStringList names = LanguageChoiceNames();
    // For example, position 2 writes domyslny=lang2, ile=8, then lang0=Polski through
    // lang7=Hungarian.
    ini.WriteString(section, QStringLiteral("domyslny"), QStringLiteral("lang%1").arg(position));
    ini.WriteString(section, QStringLiteral("ile"), QString::number(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        ini.WriteString(section, QStringLiteral("lang%1").arg(i), names[i]);
}

TProfileIni LanguageFileFor(int position)
{
    TProfileIni ini;
    FillLanguageFile(ini, position);
    return ini;
}

bool WriteLanguageFile(const QString &iniPath, int position)
{
    TProfileIni ini(iniPath);
    FillLanguageFile(ini, position);
    return ini.Save(iniPath);
}
