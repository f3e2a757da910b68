#pragma once

#include "environment/language_choice.h"

#include <QDialog>
#include <QString>

#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;

// The language-choice dialog shown when the program has no jezyk.ini. It
// cannot be closed without a choice: OK stays disabled until a language is
// selected, and the dialog has no close box.
class TWybierzJezyk : public QDialog {
public:
    explicit TWybierzJezyk(QWidget *parent = nullptr);

    void SetIniPath(const QString &path) { iniPath_ = path; }
    // Preselects the language of the user whose language identifier is given.
    void FormCreate(uint16_t userLangId);
    // Writes jezyk.ini for the selected language and closes the dialog.
    void okButtonClick();

    QComboBox *Box;
    QPushButton *okButton;

    // Escape and the window manager's close do not dismiss the dialog.
    void reject() override {}

protected:
    void showEvent(QShowEvent *event) override;

private:
    void UpdateOkButton();

    QLabel *label_;
    QString iniPath_;
};

// The dialog as the translation logic's language choice.
class TWybierzJezykChoice : public ILanguageChoice {
public:
    int Choose(const QString &iniPath) override;
};

// Makes the dialog the process's language choice; the main routine calls it
// once before the translation object is created.
void InstallLanguageDialog();
