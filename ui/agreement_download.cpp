#include "ui/advert_manager.h"

#include "connection/ruv_dm.h"
#include "connection/server_reply.h"
#include "environment/translation.h"
#include "environment/url_table.h"
#include "install/download_manager.h"
#include "platform/confined_save_file.h"
#include "products/kitchen_products.h"
#include "products/tile_products.h"

#include <QFile>
#include <QFileInfo>

namespace {

// An agreement is a few pages of text; anything far larger is no agreement.
constexpr qint64 kMaxAgreementBytes = qint64(8) << 20;

QString LanguageFolder(int language)
{
    switch (language) {
    case 0: return QStringLiteral("PL/");
    case 2: return QStringLiteral("CZE/");
    case 5: return QStringLiteral("RUS/");
    case 9: return QStringLiteral("ESP/");
    case 14: return QStringLiteral("SK/");
    default: return QStringLiteral("ENG/");
    }
}

// Only the Spanish texts differ by product. The professional tile product
// derives from the kitchen product, so it is asked for first.
QString ProductFolder(const TAplikacja *product)
{
    if (dynamic_cast<const TZorvLumioPro *>(product))
        return QStringLiteral("ZORV_Lumio_PRO_ESP/");
    if (dynamic_cast<const TZorvVantor6 *>(product))
        return QStringLiteral("Halvern_ESP/");
    if (dynamic_cast<const TZorvLumio2 *>(product))
        return QStringLiteral("ZORV_Lumio_ESP/");
    return QStringLiteral("ZORV_Lumio_PRO_ESP/");
}

} // namespace

QString TAdvertManager::AgreementTextUrl(int language, const TAplikacja *product)
{
    QString url = UpdateServerBase() + QStringLiteral("license/") + LanguageFolder(language);
    if (language == 9 && product)
        url += ProductFolder(product);
    return url + QStringLiteral("license.rtf");
}

// The text on disk is replaced only by one that arrived whole and is not
// empty: a failed download keeps the agreement the user may already have.
bool TAdvertManager::DownloadAgreementText(const QString &path)
{
    if (path.isEmpty())
        return false;
    const int language = TLUM ? TLUM->Language() : 0;
    const QString url = AgreementTextUrl(language, TDownloadManager::GetInstance()->GetCurrentApplication());
    RuvDM->HTTP().CloseConnections();
    RuvDM->StopRequested = false;
    RuvDM->Aborted = false;
    CappedBuffer buffer(kMaxAgreementBytes);
    buffer.open(QIODevice::ReadWrite);
    if (!RuvDM->GetFile(url, &buffer, nullptr, false) || buffer.data().isEmpty()) {
        RuvDM->Log(QStringLiteral("Agreement text not received from %1").arg(url));
        return false;
    }
    const QFileInfo info(path);
    QString error;
    const bool saved = platform::WriteConfined(platform::ConfinedFolder(info.absolutePath()), info.absoluteFilePath(),
                                               buffer.data(), &error);
    if (!saved)
        RuvDM->Log(QStringLiteral("Agreement text not stored in %1: %2").arg(path, error));
    return saved;
}
