/*
 * Sets up the products tests: a general module and a connection module on a temporary program
 * folder. Helpers write modules carrying a version and lay out the files of each installed kind.
 * SetUp writes jezyk.ini and copies hooks_ into the module's setup before building it, so hooks
 * must be set earlier. SetUp also publishes both modules through the globals GeneralMod and RuvDM,
 * and TearDown clears them.
 */
#include "tests/products/products_fixture.h"

#include "platform/text_lines_file.h"
#include "environment/translation.h"
#include "products/module_files.h"
#include "tests/connection/ruv_dm_fixture.h"
#include "tests/support/environment/environment_fixture.h"
#include "tests/support/pe_builder.h"

#include <QDir>

namespace prodtest {

void ProductsTest::SetUp()
{
    const QString folder = envtest::ProgramFolder(env_);
    general_ = envtest::MakeGeneralMod(env_);
    GeneralMod = general_.get();
    envtest::WriteJezykIni(folder, QStringLiteral("lang1"));
    TRuvDMSetup setup;
    setup.programFolder = folder;
    setup.onlineWatch = std::make_shared<conntest::FixedOnline>();
    setup.secrets = std::make_shared<conntest::MemorySecrets>();
    setup.hooks = hooks_;
    dm_ = std::make_unique<TRuvDM>(setup);
    // The module is created before its check log is opened, and becomes the global RuvDM only
    // after both.
    dm_->DataModuleCreate();
    dm_->OpenProductCheckLog();
    RuvDM = dm_.get();
}

void ProductsTest::TearDown()
{
    // The global is cleared first; DataModuleDestroy runs only if SetUp got as far as building the
    // module.
    RuvDM = nullptr;
    if (dm_)
        dm_->DataModuleDestroy();
    dm_.reset();
    GeneralMod = nullptr;
}

QString ProductsTest::Folder(const QString &name) const
{
    const QString folder = env_.FilePath(name);
    QDir().mkpath(folder);
    // Returned with a trailing slash, the form in which the tests compare product folders.
    return folder + QLatin1Char('/');
}

QStringList ProductsTest::CheckLog() const
{
    return LoadTextLines(dm_->CacheFolder + QStringLiteral("/RuvCheckLog.txt"));
}

QString ProductsTest::Text(int number) const
{
    return TLUM->GetText(number);
}

void WriteModule(const QString &folder, const QString &name, const QString &version)
{
    testsupport::PeVersionOptions options;
    // Only the FileVersion string is set; the rest of the version resource is left to the builder.
    options.strings = {{QStringLiteral("FileVersion"), version}};
    QDir().mkpath(folder);
    testsupport::WritePeWithVersion(QDir(folder).filePath(name), options);
}

void WriteUnversioned(const QString &folder, const QString &name)
{
    testsupport::PeVersionOptions options;
    options.versionResource = false;
    QDir().mkpath(folder);
    testsupport::WritePeWithVersion(QDir(folder).filePath(name), options);
}

namespace {

struct KindFiles {
    EProductKind kind;
    const QString *exe;
    bool thirdGeneration;
    const char *tileVersion;
};

// Vantor and Vantor6 share an executable and differ only by tile module version, and so do Lumio
// and Lumio2. Ferrin has no tile version and gets the first add-on module instead.
const KindFiles kKindFiles[] = {
    {EProductKind::LumioPro, &products::LumioProExeFile, false, "2.0.6.0"},
    {EProductKind::LumioPro3, &products::LumioPro3ExeFile, true, "3.1.0.0"},
    {EProductKind::Vantor, &products::VantorExeFile, false, "1.5.0.0"},
    {EProductKind::Vantor6, &products::VantorExeFile, false, "2.0.6.0"},
    {EProductKind::Vantor7, &products::Vantor3ExeFile, true, "3.1.0.0"},
    {EProductKind::Lumio2, &products::LumioExeFile, false, "2.0.6.0"},
    {EProductKind::Lumio3, &products::Lumio3ExeFile, true, "3.1.0.0"},
    {EProductKind::Lumio, &products::LumioExeFile, false, "1.5.0.0"},
    {EProductKind::Ferrin, &products::FerrinExeFile, false, nullptr},
};

} // namespace

void InstallKind(const QString &folder, EProductKind kind, const QString &edition)
{
    for (const KindFiles &files : kKindFiles) {
        if (files.kind != kind)
            continue;
        // Third-generation kinds go into the edition subfolder, the others into the folder itself;
        // every executable carries 7.0.0.0.
        const QString target = files.thirdGeneration ? folder + edition + QLatin1Char('/') : folder;
        WriteModule(target, *files.exe, QStringLiteral("7.0.0.0"));
        if (files.tileVersion)
            WriteModule(target, products::TileModuleFile, QString::fromLatin1(files.tileVersion));
        else
            WriteModule(target, products::AddOnModuleFiles.first(), QStringLiteral("1.0.0.0"));
    }
}

} // namespace prodtest
