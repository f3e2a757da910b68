#pragma once

#include "connection/ruv_dm.h"
#include "environment/general_mod.h"
#include "products/product_kinds.h"
#include "tests/support/test_environment.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace prodtest {

// A connection module of a program in <temp>/program, in English, set as the
// global RuvDM with its product-check log open.
class ProductsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // <temp>/<name>/, created.
    QString Folder(const QString &name) const;
    // The updater's folder, ending with "/".
    QString ProgramFolder() const { return dm_->ProgramFolder(); }
    // What the product-check log holds on disk.
    QStringList CheckLog() const;
    QString Text(int number) const;

    testsupport::TestEnvironment env_;
    std::unique_ptr<TGeneralMod> general_;
    std::unique_ptr<TRuvDM> dm_;
    TRuvDMHooks hooks_;  // set before SetUp builds the module
};

// A module carrying "FileVersion" `version`.
void WriteModule(const QString &folder, const QString &name, const QString &version);
// A module without a version resource.
void WriteUnversioned(const QString &folder, const QString &name);

// The files of one installed kind: its executable and its tile module, with
// the tile module's version telling the generation (1.5, 2.0.6.0, 3.1); the
// third generation into `folder` + `edition`.
void InstallKind(const QString &folder, EProductKind kind, const QString &edition = QStringLiteral("V3_I6x86"));

} // namespace prodtest
