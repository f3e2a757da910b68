#pragma once

#include <QString>

// An error that ends the run: on stderr, and in a message box when someone
// can see it. Works before the application object exists.
void ShowException(const QString &title, const QString &message);

// The same where no window can be shown: on stderr only.
void ShowExceptionOnStderr(const QString &title, const QString &message);
