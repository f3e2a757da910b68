#pragma once

#include "environment/general_mod.h"
#include "environment/machine_facts.h"
#include "platform/registry.h"
#include "tests/support/test_environment.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace envtest {

// A 64-bit Windows 10 with a named processor and an English user.
TFixedMachineFacts WindowsTen();

// The environment module of a program in <temp>/program.
std::unique_ptr<TGeneralMod> MakeGeneralMod(const testsupport::TestEnvironment &env,
                                            const QStringList &parameters = {},
                                            const IMachineFacts *facts = nullptr);

QString ProgramFolder(const testsupport::TestEnvironment &env);
// Where "C:\installationlog.txt" lands.
QString DiagnosticLogFile(const testsupport::TestEnvironment &env);

void SetString(HKEY_ROOT root, const QString &key, const QString &name, const QString &value);
void SetFloat(HKEY_ROOT root, const QString &key, const QString &name, double value);
void SetInteger(HKEY_ROOT root, const QString &key, const QString &name, int value);
QString ReadString(HKEY_ROOT root, const QString &key, const QString &name);

// A program folder holding the delivered text library and, when asked, the
// delivered text database and a jezyk.ini choosing `languageKey`.
void InstallTextLibrary(const QString &folder);
void InstallDeliveredDatabase(const QString &folder);
void WriteJezykIni(const QString &folder, const QString &languageKey, int count = 8);

} // namespace envtest
