/*
 * Builds a fixed-size modal dialog of three indented check boxes and an OK button, and turns each
 * box's click into a switch of the download manager's single instance. OK only accepts the dialog:
 * the switches are set at the click, so any way of closing keeps them.
 */
#include "ui/forms/debu_question_form.h"

#include "environment/my_setup.h"
#include "install/download_manager.h"
#include "environment/forms/dialog_keys.h"
#include "environment/forms/dialog_place.h"
#include "ui/window_font.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TDebuQuestionForm *DebuQuestionForm = nullptr;

namespace {

// Puts the box in a row of its own with a 20-pixel left margin, so the options sit indented under
// the label; the given layout takes the row.
QCheckBox *OptionBox(QVBoxLayout *layout, const QString &caption)
{
    auto *box = new QCheckBox(caption);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(20, 0, 0, 0);
    row->addWidget(box);
    layout->addLayout(row);
    return box;
}

} // namespace

TDebuQuestionForm::TDebuQuestionForm(QWidget *mainForm) : QDialog(mainForm), mainForm_(mainForm)
{
    setWindowTitle(QStringLiteral("Pytanie"));
    QFont font(WindowFontFamily());
    font.setPointSize(8);
    setFont(font);
    setFixedSize(279, 140);
    auto *layout = new QVBoxLayout(this);
    OptionLable = new QLabel(QStringLiteral("Wybierz opcje:"));
    OptionLable->setContentsMargins(10, 10, 10, 8);
    layout->addWidget(OptionLable);
    NobasesBox = OptionBox(layout, QStringLiteral("BEZ BAZ"));
    NoFilesCheckbox = OptionBox(layout, QStringLiteral("BEZ PLIKOW"));
    ShowFiles = OptionBox(layout, QStringLiteral("POKAZ PLIKI"));
    layout->addStretch();
    Button1 = new QPushButton(QStringLiteral("OK"));
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(80, 0, 80, 0);
    buttonRow->addWidget(Button1);
    layout->addLayout(buttonRow);

    connect(NobasesBox, &QCheckBox::clicked, this, [this] { NobasesBoxClick(); });
    connect(NoFilesCheckbox, &QCheckBox::clicked, this, [this] { NoFilesCheckboxClick(); });
    connect(ShowFiles, &QCheckBox::clicked, this, [this] { ShowFilesClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    ReturnKeyboardOnClose(*this);
}

void TDebuQuestionForm::ShowModal()
{
    PlaceOver(*this, mainForm_);
    exec();
}

void TDebuQuestionForm::NobasesBoxClick()
{
    // The databases switch is kept in two places, the setup record and the download manager, and
    // both are set together; the other boxes reach the manager only.
    Setup.SkipDatabases = 1;
    TDownloadManager::GetInstance()->SetSkipBases(true);
}

void TDebuQuestionForm::NoFilesCheckboxClick()
{
    TDownloadManager::GetInstance()->SetSkipFiles(true);
}

void TDebuQuestionForm::ShowFilesClick()
{
    TDownloadManager::GetInstance()->SetShowFiles(true);
}
