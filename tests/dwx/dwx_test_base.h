#pragma once

#include "dwx/klasa_dwx.h"
#include "tests/dwx/dwx_fixture.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

// A temporary folder for DWX files and a recorder of the messages that the
// original showed in message boxes.
class DwxTest : public ::testing::Test {
protected:
    QString Put(const QByteArray &bytes, const QString &name = QStringLiteral("object.dwx"))
    {
        const QString path = env.FilePath(name);
        testsupport::WriteFile(path, bytes);
        return path;
    }

    KlasaDwx Recording()
    {
        KlasaDwx object;
        object.SetMessageSink([this](const QString &text) { messages.append(text); });
        return object;
    }

    testsupport::TestEnvironment env;
    QStringList messages;
};

inline CpunktF P(float x, float y, float z)
{
    return {x, y, z};
}
