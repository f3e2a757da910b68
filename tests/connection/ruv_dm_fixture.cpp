/*
 * Builds and tears down the connection module that each test runs against. SetUp starts the test
 * server, installs the general module as the global GeneralMod and writes the language file. Only
 * then does it create the module from FixtureSetup, whose download-error hook records each dialog
 * text and answers from dialogAnswers_.
 */
#include "tests/connection/ruv_dm_fixture.h"

#include "environment/translation.h"
#include "tests/support/environment/environment_fixture.h"

#include <QBuffer>

namespace conntest {

void RuvDMFixture::SetUp()
{
    ASSERT_TRUE(server_.Start());
    general_ = envtest::MakeGeneralMod(env_);
    GeneralMod = general_.get();
    envtest::WriteJezykIni(envtest::ProgramFolder(env_), QStringLiteral("lang1"));
    dm_ = std::make_unique<TRuvDM>(FixtureSetup());
    dm_->DataModuleCreate();
}

TRuvDMSetup RuvDMFixture::FixtureSetup()
{
    TRuvDMSetup setup;
    setup.programFolder = envtest::ProgramFolder(env_);
    setup.onlineWatch = online_;
    setup.secrets = secrets_;
    setup.hooks.showDownloadError = [this](const QString &text, const QString &) {
        dialogTexts_.append(text);
        // With no scripted answers left it returns 2, the answer the header calls Cancel.
        if (dialogAnswers_.empty())
            return 2;
        const int answer = dialogAnswers_.front();
        dialogAnswers_.erase(dialogAnswers_.begin());
        return answer;
    };
    return setup;
}

void RuvDMFixture::Recreate(const TRuvDMSetup &setup)
{
    // The old module is ended before the new one is created, so two never exist at once.
    dm_->DataModuleDestroy();
    dm_.reset();
    dm_ = std::make_unique<TRuvDM>(setup);
    dm_->DataModuleCreate();
}

void RuvDMFixture::TearDown()
{
    if (dm_)
        dm_->DataModuleDestroy();
    dm_.reset();
    // general_ dies with the fixture, so the global must not keep pointing at it.
    GeneralMod = nullptr;
}

bool RuvDMFixture::Fetch(const QString &url, bool silent)
{
    body_.clear();
    QBuffer buffer(&body_);
    buffer.open(QIODevice::ReadWrite);
    return dm_->GetFile(url, &buffer, nullptr, silent);
}

} // namespace conntest
