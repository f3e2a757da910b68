// Feeds arbitrary bytes to the profile ini reader as its file: lookups must
// hold up, and a written value must read back, in memory and after a save.
#include "environment/profile_ini.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TProfileIni ini(fuzz::InputFile(QStringLiteral("input.ini"), data, size));
    fuzz::Check(ini.FileExisted());
    ini.ReadInteger(QStringLiteral("Setup"), QStringLiteral("Language"), 0);
    ini.SectionExists(QStringLiteral("Setup"));
    ini.WriteString(QStringLiteral("Setup"), QStringLiteral("Language"), QStringLiteral("7"));
    fuzz::Check(ini.ReadInteger(QStringLiteral("setup"), QStringLiteral("language"), 0) == 7);
    const QString saved = fuzz::Folder().filePath(QStringLiteral("saved.ini"));
    fuzz::Check(ini.Save(saved));
    fuzz::Check(TProfileIni(saved).ReadInteger(QStringLiteral("SETUP"), QStringLiteral("LANGUAGE"), 0) == 7);
    return 0;
}
