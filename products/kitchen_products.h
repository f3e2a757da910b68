/*
 * Declares the kitchen product of each generation on the base class of that generation
 * (TAplikacja, TAplikacja2, TAplikacja3), and for the second and third a PRO edition deriving from
 * it. The kitchen classes report type 0, code "ZV" and line ZorvVantor. The PRO editions inherit
 * construction, module check and update check, and override type 2, code "ZPRO", line
 * ZorvLumioPro, display name and executable.
 */
#pragma once

#include "products/aplikacja.h"
#include "products/aplikacja3.h"

// The kitchen design program in its three generations, and the professional
// tile editions built on the kitchen program of their generation.

class TZorvVantor : public TAplikacja {
public:
    explicit TZorvVantor(const QString &productFolder);
    void AfterConstruction() override;
    bool CheckForUpdates() override;
    int GetProductType() const override { return 0; }
    QString GetShortCode() const override { return QStringLiteral("ZV"); }
    QString GetDisplayName(bool withGeneration) const override;
    QString GetExeName() const override;
    EProductLine GetProductLine() const override { return EProductLine::ZorvVantor; }
};

// Built on TAplikacja2 but checked and run like the first generation: the same module check and
// the same executable.
class TZorvVantor6 : public TAplikacja2 {
public:
    explicit TZorvVantor6(const QString &productFolder);
    void AfterConstruction() override;
    bool CheckForUpdates() override;
    int GetProductType() const override { return 0; }
    QString GetShortCode() const override { return QStringLiteral("ZV"); }
    QString GetDisplayName(bool withGeneration) const override;
    QString GetExeName() const override;
    EProductLine GetProductLine() const override { return EProductLine::ZorvVantor; }
};

class TZorvLumioPro : public TZorvVantor6 {
public:
    using TZorvVantor6::TZorvVantor6;
    int GetProductType() const override { return 2; }
    QString GetShortCode() const override { return QStringLiteral("ZPRO"); }
    QString GetDisplayName(bool withGeneration) const override;
    QString GetExeName() const override;
    EProductLine GetProductLine() const override { return EProductLine::ZorvLumioPro; }
};

// The third generation takes an edition name as well; its module check looks in the edition folder
// rather than the product folder.
class TZorvVantor7 : public TAplikacja3 {
public:
    TZorvVantor7(const QString &productFolder, const QString &editionName);
    void AfterConstruction() override;
    // Defined as the file-list check of the product's own section; TZorvLumioPro3 inherits it.
    bool CheckForUpdates() override;
    int GetProductType() const override { return 0; }
    QString GetShortCode() const override { return QStringLiteral("ZV"); }
    QString GetDisplayName(bool withGeneration) const override;
    QString GetExeName() const override;
    EProductLine GetProductLine() const override { return EProductLine::ZorvVantor; }
};

class TZorvLumioPro3 : public TZorvVantor7 {
public:
    using TZorvVantor7::TZorvVantor7;
    int GetProductType() const override { return 2; }
    QString GetShortCode() const override { return QStringLiteral("ZPRO"); }
    QString GetDisplayName(bool withGeneration) const override;
    QString GetExeName() const override;
    EProductLine GetProductLine() const override { return EProductLine::ZorvLumioPro; }
};
