#pragma once

#include "ui/agreement_terms.h"

#include <QString>

#include <utility>

namespace formstest {

// A text on disk that has to be accepted; nothing is fetched.
class FileTerms : public IAgreementTerms {
public:
    explicit FileTerms(QString path) : path_(std::move(path)) {}
    bool IsNeeded() const override { return true; }
    bool IsDownloadNeeded() const override { return false; }
    QString TextPath() const override { return path_; }
    bool DownloadText() override { return false; }
    void Accepted() override {}

private:
    QString path_;
};

} // namespace formstest
