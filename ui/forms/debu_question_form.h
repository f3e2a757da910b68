#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

// The technician's options for one run: no databases, no program files, or
// program files selectable in the update tree. It opens only on the main
// window's private request. A click sets its switch whatever the box shows
// afterwards; nothing clears a switch again during the run.
class TDebuQuestionForm : public QDialog {
public:
    explicit TDebuQuestionForm(QWidget *mainForm = nullptr);

    // Shows the dialog modally over the main window.
    void ShowModal();

    QLabel *OptionLable;
    QCheckBox *NobasesBox;
    QCheckBox *NoFilesCheckbox;
    QCheckBox *ShowFiles;
    QPushButton *Button1;

    void NobasesBoxClick();
    void NoFilesCheckboxClick();
    void ShowFilesClick();
    void Button1Click() { accept(); }

private:
    QWidget *mainForm_;
};

// Made by the main routine with the other forms; null before and after.
extern TDebuQuestionForm *DebuQuestionForm;
