// Exact Locate calls of the data sets go through a key index, so matching two tables of 100,000
// rows stays linear.
#include "tiledb/data_set.h"

void TDataSet::Refresh()
{
    Close();
    Open();
}

bool TDataSet::HasField(const QString &name) const
{
    return FieldNames().contains(name, Qt::CaseInsensitive);
}

bool TDataSet::IsNull(const QString &name) const
{
    return FieldValue(name).isNull();
}

QString TDataSet::FieldText(const QString &name) const
{
    return FieldValue(name).toString();
}

namespace {

bool IsText(const QVariant &value)
{
    const int type = value.metaType().id();
    return type == QMetaType::QString || type == QMetaType::QByteArray;
}

} // namespace

// Keys are texts or integers; a text key compared with a number (a language
// number typed into a text field, say) compares as text.
bool SameFieldValue(const QVariant &a, const QVariant &b, bool caseInsensitive)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (IsText(a) || IsText(b))
        return a.toString().compare(b.toString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
    return QVariant::compare(a, b) == QPartialOrdering::Equivalent;
}

// Texts, numbers and nulls are written so that two values make the same key
// exactly when SameFieldValue holds for them with letter case counting: a
// number and a text compare as texts, numbers by value.
void AppendLocateKey(QString &key, const QVariant &value)
{
    if (value.isNull())
        key += QStringLiteral("\x01");
    else
        key += QLatin1Char('\x02') + value.toString();
    key += QLatin1Char('\x1f');
}
