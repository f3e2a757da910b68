#pragma once

#include "tiledb/row_key_index.h"

#include <QDate>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <string_view>

// What the tile update's rules compare of a local and a remote row.

enum class TRule {
    Info,             // rewrite when WARTOSC differs
    Keep,             // never rewrite
    NameIfSameConversion, // rewrite when NAZWA differs and both bases were converted alike
    NewerDay,         // rewrite when DATAMOD is of a later day
    Name,             // rewrite when NAZWA differs
    Always,
};

// Texts equal when only the letters A to Z differ in case, as the database
// tools compared them; other letters must match exactly.
bool SameTextAZ(QStringView a, QStringView b);

// The calendar day of a DATAMOD value; a missing one is day 0, 30 December
// 1899, before every real date, and so is one that is no date (which the
// caller tells about).
QDate DayOf(const QVariant &value);

// A value that is there but reads as no date at all.
bool IsNoDate(const QVariant &value);

// What a rule compares of a row, as the text the local keys' index holds:
// the text itself for the rules on texts; for the day rule nothing for a
// missing value (day 0), "!" for one that is no date, else the day's
// number. A table of a hundred thousand rows holds this, not the value.
QString ComparedForm(TRule rule, const QVariant &value);
bool IsNoDateForm(std::string_view form);
QDate DayOfForm(std::string_view form);

// The local row's value a rule compares, as the index holds it (its
// ComparedForm: a day's number and "!" in their own ASCII bytes).
struct THeldValue {
    std::string_view form;
    bool SameText(QStringView text) const { return SameHeldText(form, text, true); }
    bool NoDate() const { return IsNoDateForm(form); }
    QDate Day() const { return DayOfForm(form); }
};

// The same value as the local row holds it, read beside its key by the
// merge: compared as it stands, with no text made of it.
struct TRowValue {
    const QVariant &value;
    bool SameText(QStringView text) const { return SameTextAZ(value.toString(), text); }
    bool NoDate() const { return IsNoDate(value); }
    QDate Day() const { return DayOf(value); }
};
