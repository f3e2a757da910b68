#pragma once

#include <functional>

// True on the thread of the application's event loop (and when there is no
// application, where every thread is its own main thread).
bool IsMainThread();

// Runs `call` later on the event loop's thread; without an application it is
// dropped. Widgets and timers are only ever touched this way from a worker.
void PostToMainThread(std::function<void()> call);

// A question a worker puts to the user: `question` runs on the main thread
// and its answer comes back here. The wait ends with `whenWithdrawn` as soon
// as `withdrawn` says true (a stop or a cancel), and a question withdrawn
// before the main thread came to it is never shown, so closing the program
// never waits for a dialog. On the main thread (or without an application)
// the question is asked at once.
int AskOnMainThread(std::function<int()> question, const std::function<bool()> &withdrawn, int whenWithdrawn);
