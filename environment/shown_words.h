#pragma once

#include "environment/own_texts.h"

#include <QString>

// The program's own sentences as the window shows them: in the run's
// language (the user texts' language; Polish, as the window's designed
// captions, while there is none). What the log and the summary line keep
// stays English; these turn those words into the user's.

// One of the program's own sentences in the run's language.
QString ShownText(EOwnText text);

// Why a request or a download failed, in the summary's words ("no answer",
// "HTTP/1.1 404 Not Found from <address>"), as the window says it: the
// program's own words translated, the server's and the system's kept.
QString ShownReason(const QString &reason);

// One of a run's failures in the summary's words ("<name> (download:
// <why>)", or an error's own text) as the window says it.
QString ShownFailure(const QString &failure);

// A run's problem in the log's words ("<address>: <why>") as the window
// says it.
QString ShownServerProblem(const QString &problem);
