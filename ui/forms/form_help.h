#pragma once

#include <QWidget>

class QPlainTextEdit;

// The list of Windows Sockets error numbers with their meaning, for the
// user of a failed download. At most one is open; it goes away when it is
// closed or when the dialog that opened it is freed.
class TFormHelp : public QWidget {
public:
    explicit TFormHelp(QWidget *owner);
    ~TFormHelp() override;

    QPlainTextEdit *meHelp;

    static QStringList HelpLines();
};

// The open help window; null while none is open.
extern TFormHelp *FormHelp;

// Opens a help window owned by `owner` without waiting, unless one is open.
void ShowHelpWindow(QWidget *owner);
