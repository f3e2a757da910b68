// The built-in text table, the user-text service's fall-back when the text
// library cannot open a language.

#include "environment/general_mod.h"

#include "environment/text_table.h"

void TGeneralMod::ResetTextTable()
{
    TextTable.clear();
    for (int i = 0; i < kTextSlots; ++i)
        TextTable.append(QString());
}

// A load does not blank the table first: slots only an earlier language
// filled keep its texts.
void TGeneralMod::LoadBuiltInTexts(const QString &languageKey)
{
    const QByteArray resource = BuiltInTextResource();
    if (resource.isEmpty() || !LoadTextSection(TextTable, resource, languageKey))
        ResetTextTable();
}

QString TGeneralMod::GetBuiltInText(int number) const
{
    return number >= 0 && number < TextTable.size() ? TextTable[number] : QString();
}
