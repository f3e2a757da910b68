#include "connection/form_value.h"

#include "environment/text_routines.h"
#include "platform/ansi_codepage.h"

#include <QByteArray>

QString EncodeFormValue(const QString &value, bool fold)
{
    QString text = value;
    if (fold)
        text = RemovePolishLetters(text).replace(QStringLiteral("'"), QStringLiteral("''"));
    // Encoded as bytes: through a QString they would go out as UTF-8.
    return QString::fromLatin1(platform::ToAnsi(text).toPercentEncoding());
}
