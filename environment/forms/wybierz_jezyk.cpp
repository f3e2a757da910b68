#include "environment/forms/wybierz_jezyk.h"

#include "environment/application_end.h"
#include "environment/forms/dialog_keys.h"
#include "environment/language_ids.h"
#include "platform/debug_trace.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The icon, iconify, maximise and close.
constexpr int kTitleBarButtons = 4;

} // namespace

TWybierzJezyk::TWybierzJezyk(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      Box(new QComboBox(this)),
      okButton(new QPushButton(QStringLiteral("OK"), this)),
      label_(new QLabel(QStringLiteral("Select default language :"), this))
{
    setWindowTitle(QStringLiteral("Select language"));
    setModal(true);
    Box->setEditable(false);
    Box->addItems(LanguageChoiceNames());
    Box->setCurrentIndex(-1);
    okButton->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(Box);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // A window manager draws the title in bold beside its icon and buttons:
    // the dialog is wide enough for all of it.
    QFont titleFont = font();
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    label_->setMinimumWidth(title.horizontalAdvance(windowTitle()) + kTitleBarButtons * title.height() * 2);
    MarkEnterButton(*this);
    connect(Box, &QComboBox::currentIndexChanged, this, [this] { UpdateOkButton(); });
    connect(okButton, &QPushButton::clicked, this, [this] { okButtonClick(); });
    UpdateOkButton();
}

// The focus shows from the first paint, as after a Tab: the list has it,
// and a keyboard user sees where the keys go.
void TWybierzJezyk::showEvent(QShowEvent *event)
{
    setAttribute(Qt::WA_KeyboardFocusChange);
    QDialog::showEvent(event);
}

void TWybierzJezyk::FormCreate(uint16_t userLangId)
{
    Box->setCurrentIndex(PreselectedLanguage(userLangId));
    UpdateOkButton();
}

void TWybierzJezyk::okButtonClick()
{
    if (Box->currentIndex() < 0)
        return;
    if (!WriteLanguageFile(iniPath_, Box->currentIndex()))
        DebugTrace("wybierz_jezyk", __LINE__, QStringLiteral("cannot write ") + iniPath_);
    accept();
}

void TWybierzJezyk::UpdateOkButton()
{
    okButton->setEnabled(Box->currentIndex() >= 0);
}

// A run that is ending (stopped during start-up) asks nothing more.
int TWybierzJezykChoice::Choose(const QString &iniPath)
{
    if (ApplicationTerminating())
        return -1;
    DebugTrace("wybierz_jezyk", __LINE__, QStringLiteral("asking for the language; the answer goes to ") + iniPath);
    TWybierzJezyk dialog;
    dialog.SetIniPath(iniPath);
    dialog.FormCreate(LangIdFromLocale(QLocale::system()));
    dialog.exec();
    return dialog.Box->currentIndex();
}

void InstallLanguageDialog()
{
    static TWybierzJezykChoice choice;
    SetDefaultLanguageChoice(&choice);
}
