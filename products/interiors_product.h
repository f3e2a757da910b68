#pragma once

#include "products/aplikacja.h"

// The interiors design program; it has no product line of its own.
class TZorvFerrin : public TAplikacja {
public:
    explicit TZorvFerrin(const QString &productFolder);
    void AfterConstruction() override;
    bool CheckForUpdates() override;
    int GetProductType() const override { return 3; }
    QString GetShortCode() const override { return QStringLiteral("ZF"); }
    QString GetDisplayName(bool withGeneration) const override;
    QString GetExeName() const override;
    EProductLine GetProductLine() const override { return EProductLine::ZorvNothing; }
};
