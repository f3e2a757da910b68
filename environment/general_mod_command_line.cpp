// The environment module's own reading of the command line: every parameter
// goes into the diagnostic log; a few set the program mode, an update folder
// and an update product.

#include "environment/general_mod.h"

#include "environment/folder_text.h"

bool TGeneralMod::ReadCommandLine()
{
    ProgramMode = 0;
    UpdatePath.clear();
    UpdateProduct = EProductLine::ZorvNothing;
    for (qsizetype i = 0; i < parameters_.size(); ++i) {
        const QString parameter = parameters_[i].trimmed();
        const QString lower = parameter.toLower();
        InstallationLog.Add(QStringLiteral("Parameter %1: %2").arg(i + 1).arg(parameter));
        const auto value = [&](const QString &switchText) { return parameter.mid(switchText.size()).trimmed(); };
        // The first switch the parameter starts with applies.
        if (lower.startsWith(QLatin1String("/update")) || lower.startsWith(QLatin1String("/silent"))) {
            if (ProgramMode == 0)
                ProgramMode = 1;
        } else if (lower.startsWith(QLatin1String("/path:"))) {
            const QString folder = value(QStringLiteral("/path:"));
            if (!folder.isEmpty())
                UpdatePath = WithTrailingDelimiter(folder);
        } else if (lower.startsWith(QLatin1String("/product:"))) {
            const EProductLine line = ProductLineFromCode(value(QStringLiteral("/product:")));
            if (line != EProductLine::ZorvNothing)
                UpdateProduct = line;
        }
    }
    return true;
}
