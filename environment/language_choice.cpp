#include "environment/language_choice.h"

#include <atomic>

namespace {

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

// Keys in the order they are written: domyslny, ile, lang0 ... lang7.
void FillLanguageFile(TProfileIni &ini, int position)
{
    const QString section = QString::fromLatin1(kLanguageSection);
    const QStringList names = LanguageChoiceNames();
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
