/*
 * Sets up the environment module under test and the files and registry values it reads.
 * MakeGeneralMod creates the program folder under the test's temporary folder and passes the
 * caller's parameters and facts, or a shared Windows 10 set when none are given. The Set helpers
 * open a registry key for writing and store one value. ReadString gives an empty text for a key it
 * cannot open. The Install and Write helpers put the build's text library, text database and a
 * jezyk.ini into a given folder.
 */
#include "tests/support/environment/environment_fixture.h"
#include "tests/support/confined_changes.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace envtest {

TFixedMachineFacts WindowsTen()
{
    TFixedMachineFacts facts;
    facts.ProcessorFacts.NameString = QStringLiteral("Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
    facts.ProcessorFacts.Identifier = QStringLiteral("Intel64 Family 6 Model 158 Stepping 10");
    facts.ProcessorFacts.MHz = 3192;
    facts.VersionFacts = {kPlatformNT, 10, 0, QString()};
    facts.SixtyFourBit = true;
    facts.LangId = 1033;
    return facts;
}

QString ProgramFolder(const testsupport::TestEnvironment &env)
{
    const QString folder = env.FilePath(QStringLiteral("program"));
    // mkpath also succeeds when the folder already exists, so each call returns the same path.
    QDir().mkpath(folder);
    return folder;
}

std::unique_ptr<TGeneralMod> MakeGeneralMod(const testsupport::TestEnvironment &env, const QStringList &parameters,
                                            const IMachineFacts *facts)
{
    // A function-local static, built on the first call, so the pointer stored in the inputs stays
    // valid after this function returns.
    static const TFixedMachineFacts windowsTen = WindowsTen();
    TGeneralModInputs inputs;
    inputs.ProgramFolder = ProgramFolder(env);
    inputs.Parameters = parameters;
    inputs.Facts = facts ? facts : &windowsTen;
    return std::make_unique<TGeneralMod>(inputs);
}

QString DiagnosticLogFile(const testsupport::TestEnvironment &env)
{
    return env.FilePath(QStringLiteral("root/drive_c/installationlog.txt"));
}

namespace {

TRegistry OpenForWriting(HKEY_ROOT root, const QString &key)
{
    TRegistry registry(root);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only return from void
    // functions; the failure is recorded with the key's name.
    EXPECT_TRUE(registry.OpenKey(key, true)) << key.toStdString();
    return registry;
}

void Copy(const QString &source, const QString &target)
{
    // QFile::copy does not overwrite an existing file, so the target is removed first; Remove also
    // reports success when nothing was there.
    testsupport::Remove(target);
    // ASSERT_TRUE returns from Copy only, so the calling test keeps running after a failed copy.
    ASSERT_TRUE(QFile::copy(source, target)) << source.toStdString();
}

} // namespace

void SetString(HKEY_ROOT root, const QString &key, const QString &name, const QString &value)
{
    OpenForWriting(root, key).WriteString(name, value);
}

void SetFloat(HKEY_ROOT root, const QString &key, const QString &name, double value)
{
    OpenForWriting(root, key).WriteFloat(name, value);
}

void SetInteger(HKEY_ROOT root, const QString &key, const QString &name, int value)
{
    OpenForWriting(root, key).WriteInteger(name, value);
}

QString ReadString(HKEY_ROOT root, const QString &key, const QString &name)
{
    TRegistry registry(root);
    // A key that cannot be opened reads as an empty QString instead of failing the test.
    return registry.OpenKeyReadOnly(key) ? registry.ReadString(name) : QString();
}

void InstallTextLibrary(const QString &folder)
{
    Copy(QStringLiteral(QUILLON_TEXT_LIBRARY), folder + QStringLiteral("/liblexorin.so"));
}

void InstallDeliveredDatabase(const QString &folder)
{
    Copy(QStringLiteral(QUILLON_TEXT_DATABASE), folder + QStringLiteral("/translation.xgz"));
}

void WriteJezykIni(const QString &folder, const QString &languageKey, int count)
{
    // CRLF line ends and a Latin-1 key: WriteJezykIni(folder, "pl") writes
    // "[jezyki]\r\ndomyslny=pl\r\nile=8\r\n".
    QByteArray ini = "[jezyki]\r\ndomyslny=" + languageKey.toLatin1() + "\r\nile=" + QByteArray::number(count) + "\r\n";
    testsupport::WriteFile(folder + QStringLiteral("/jezyk.ini"), ini);
}

} // namespace envtest
