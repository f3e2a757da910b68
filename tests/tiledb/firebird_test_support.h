#pragma once

#include "tiledb/dm_fdb.h"
#include "tiledb/tile_engines.h"

#include "tests/support/firebird_server.h"
#include "tests/support/test_environment.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

// A temporary folder with the process's Firebird client root in place, and
// engines that see a chosen user language.
class FirebirdTest : public ::testing::Test {
protected:
    FirebirdTest() { testsupport::FirebirdClientRoot(); }

    QString DatabasePath(const QString &name) const { return env_.FilePath(name); }

    static std::unique_ptr<TdmFDB> Engine(int language, TFirebirdSettings settings = TFirebirdSettings::Defaults())
    {
        return std::make_unique<TdmFDB>(std::move(settings), [language] { return language; });
    }

    static std::shared_ptr<TTileEngineFactory> Engines(int language = 0,
                                                       TFirebirdSettings settings = TFirebirdSettings::Defaults())
    {
        return std::make_shared<TTileEngineFactory>(std::move(settings), [language] { return language; });
    }

    // The values of one column of a query, as texts, in row order.
    static QStringList Column(TCommonDB &engine, const QString &sql, const QString &field)
    {
        QStringList values;
        TDataSet *rows = engine.OpenQuery(sql);
        for (rows->First(); !rows->Eof(); rows->Next())
            values << rows->FieldText(field);
        return values;
    }

    // A symbolic link at `path` to a file of the same name, holding `bytes`,
    // in a folder outside the databases' one; that file's path.
    QString LinkOutside(const QString &path, const QByteArray &bytes)
    {
        const QString target = outside_.FilePath(QFileInfo(path).fileName());
        testsupport::WriteFile(target, bytes);
        EXPECT_TRUE(QFile::link(target, path));
        return target;
    }

    testsupport::TestEnvironment env_;
    testsupport::TemporaryFolder outside_;
};
