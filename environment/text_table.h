#pragma once

#include "environment/line_break_escapes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The built-in text table "TxtTransl" carried in the executable: UTF-8 text
// with a byte-order mark, one "[langN]" section per language, lines
// "number=text" in which "\r" and "\n" stand for line breaks.

// The table's bytes, as compiled into the program.
QByteArray BuiltInTextResource();

// Fills slots of `table` from the section of `languageKey` (found without
// regard to letter case) of `resource`. Slots without a non-empty line keep
// what they hold; numbers outside the table and lines that are no
// "number=text" are skipped. False when the resource holds no such section
// (nothing is changed then).
bool LoadTextSection(QStringList &table, const QByteArray &resource, const QString &languageKey);

// The program's own string table: the Polish built-in texts numbered 0 to
// 100, with real line breaks, as far as the 8-bit code page carries them
// (other letters become "?"). Empty for other numbers.
QString StringTableText(int number);
