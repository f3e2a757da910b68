// Writes the sample update offer for a run by hand (tools/demo), with two
// modules to update, so that the window's bar shows the download half done:
// the installed product into one folder, the server's replies into another.
// The product's user has accepted the licence agreement before (its text
// beside the product, the server's date stored), so that the run goes on
// without anybody at the screen; with --agreement-needed the user has not,
// and the server offers the agreement in each language folder it keeps.
#include "tests/support/sample_offer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    const bool agreementNeeded = arguments.removeAll(QStringLiteral("--agreement-needed")) > 0;
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: ruv-sample-offer [--agreement-needed] PRODUCT_FOLDER SERVER_FOLDER BASE_URL\n");
        return 2;
    }
    const QString product = arguments.at(1);
    const QString server = arguments.at(2);
    QString baseUrl = arguments.at(3);
    if (!baseUrl.endsWith(QLatin1Char('/')))
        baseUrl += QLatin1Char('/');
    if (!QDir().mkpath(product) || !QDir().mkpath(server)) {
        std::fprintf(stderr, "ruv-sample-offer: cannot create the folders\n");
        return 1;
    }
    testsupport::SampleOffer offer = testsupport::SampleOffer::Make();
    offer.modules.append(testsupport::SampleOffer::kOtherModule);
    offer.WriteProduct(product);
    offer.WriteServer(server, baseUrl);
    if (!agreementNeeded) {
        offer.AcceptLicence(product);
    } else {
        for (const char *language : {"PL", "ENG", "CZE", "RUS", "SK"}) {
            const QString folder = QDir(server).filePath(QStringLiteral("license/") + QLatin1String(language));
            QFile agreement(folder + QStringLiteral("/license.rtf"));
            if (!QDir().mkpath(folder) || !agreement.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || agreement.write("{\\rtf1\\ansi Sample licence agreement.}") < 0) {
                std::fprintf(stderr, "ruv-sample-offer: cannot write the server's licence agreement\n");
                return 1;
            }
        }
    }
    for (const QString &module : offer.modules) {
        if (!QFile::exists(QDir(product).filePath(module))) {
            std::fprintf(stderr, "ruv-sample-offer: the product was not written\n");
            return 1;
        }
    }
    return 0;
}
