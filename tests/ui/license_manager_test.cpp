/*
 * Tests when the licence manager requires the agreement. It decides from whether the agreement
 * text file exists, the date in the server's settings and the acceptance date stored under the
 * current user's registry key. Further tests check that TAgreementTerms stores an acceptance and
 * keeps a text fetched mid-run from lifting the requirement. They also check that THeadlessDialogs
 * answers with defaults. TearDown deletes the licence manager singleton before the fixture's own
 * teardown, so each test gets a fresh one.
 */
#include "platform/registry.h"
#include "tests/support/confined_changes.h"
#include "tests/ui/advert_fixture.h"
#include "ui/agreement_terms.h"
#include "ui/license_manager.h"
#include "ui/start_form_dialogs.h"

#include <QFile>

#include <gtest/gtest.h>

using testsupport::WriteFile;

namespace uitest {
namespace {

class LicenseManagerTest : public AdvertFixture {
protected:
    void TearDown() override
    {
        TLicenseManager::DeleteInstance();
        AdvertFixture::TearDown();
    }
    void ServerDate(const char *date)
    {
        // The date is served in the [value6] section, and the advert manager rereads its settings
        // so the licence checks see it.
        ServeSettings(std::string("[value6]\r\nLicenseDate=") + date + "\r\n");
        manager_->ReadServerSettings();
    }
    static void ForgetAcceptance()
    {
        TRegistry reg(HKEY_CURRENT_USER);
        // Removing LicenceDate leaves no stored acceptance for the next case.
        if (reg.OpenKey(QLatin1Char('\\') + kLicenceKey, false))
            reg.DeleteValue(QStringLiteral("LicenceDate"));
    }
    bool Needed()
    {
        TLicenseManager *licence = TLicenseManager::GetInstance();
        // Check runs before the query, so the answer reflects the current file, registry and
        // server date.
        licence->Check();
        return licence->IsAgreementNeeded();
    }
};

TEST_F(LicenseManagerTest, TheAgreementIsNeededForAMissingTextOrANewerServerDate)
{
    const struct {
        bool text;
        const char *server;   // empty: the server sends none
        const char *accepted; // empty: none stored
        bool needed;
    } cases[] = {
        // First, while the manager has no server date yet.
        {true, "", "", false},
        {false, "", "", true},
        {false, "2024-05-06", "2024-05-06", true},
        {true, "2024-05-06", "", true},
        {true, "2024-05-07", "2024-05-06", true},
        {true, "2024-05-06", "2024-05-06", false},
        {true, "2024-05-05", "2024-05-06", false},
    };
    const QString text = TLicenseManager::GetInstance()->GetAgreementPath();
    for (const auto &c : cases) {
        testsupport::Remove(text);
        if (c.text)
            WriteFile(text, "{\\rtf1 terms}");
        ForgetAcceptance();
        if (*c.accepted != '\0') {
            // The acceptance is stored by first making the accepted date the server's, then
            // letting the real server date replace it.
            ServerDate(c.accepted);
            TLicenseManager::GetInstance()->StoreAcceptedDate();
        }
        if (*c.server != '\0')
            ServerDate(c.server);
        EXPECT_EQ(Needed(), c.needed) << c.text << " " << c.server << " " << c.accepted;
        // In every row, downloading the text is needed exactly when the agreement is.
        EXPECT_EQ(TLicenseManager::GetInstance()->IsTextDownloadNeeded(), c.needed);
    }
}

TEST_F(LicenseManagerTest, AnAcceptanceStoresTheServersDateSoTheAgreementIsNotNeededAgain)
{
    WriteFile(TLicenseManager::GetInstance()->GetAgreementPath(), "{\\rtf1 terms}");
    ServerDate("2024-05-06");
    TAgreementTerms terms;
    EXPECT_TRUE(terms.IsNeeded());
    terms.Accepted();
    // The stored acceptance is midnight of the server's day.
    EXPECT_EQ(TLicenseManager::GetInstance()->ReadAcceptedDate(), QDateTime(QDate(2024, 5, 6), QTime(0, 0)));
    // The next run's manager.
    TLicenseManager::DeleteInstance();
    // The terms now consult a new manager, which finds the stored date.
    EXPECT_FALSE(terms.IsNeeded());
    EXPECT_FALSE(terms.IsDownloadNeeded());
}

// The run's one decision: a text fetched by a refused showing, with no
// server date to compare, must not let the next pass install unasked.
TEST_F(LicenseManagerTest, ATextFetchedDuringTheRunLeavesTheAgreementNeeded)
{
    const QString text = TLicenseManager::GetInstance()->GetAgreementPath();
    TLicenseManager::DeleteInstance();
    testsupport::Remove(text);
    ForgetAcceptance();
    TAgreementTerms terms;
    EXPECT_TRUE(terms.IsNeeded());
    // The text appears only after the first decision, which still stands together with the
    // download.
    WriteFile(text, "{\\rtf1 terms}");
    EXPECT_TRUE(terms.IsNeeded());
    EXPECT_TRUE(terms.IsDownloadNeeded());
}

// No one can tick the acceptance box, so the agreement stays refused where
// it is needed.
TEST_F(LicenseManagerTest, WithoutAWindowQuestionsTakeTheirDefaultButton)
{
    bool needed = true;
    // The agreement is refused while the callback reports it needed and accepted once it does not.
    // Each question returns the default chosen by its last argument.
    THeadlessDialogs dialogs([&needed] { return needed; });
    EXPECT_EQ(dialogs.AskQuestion(QStringLiteral("q"), QString(), true), EAnswer::Yes);
    EXPECT_EQ(dialogs.AskQuestion(QStringLiteral("q"), QString(), false), EAnswer::No);
    EXPECT_EQ(dialogs.AskAgreement(QStringLiteral("accept"), QString()), EAnswer::No);
    needed = false;
    EXPECT_EQ(dialogs.AskAgreement(QStringLiteral("accept"), QString()), EAnswer::Yes);
}

} // namespace
} // namespace uitest
