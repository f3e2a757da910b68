#pragma once

// The two ways a run ends early.
//
// Asking the application to terminate does not stop the run at once: the
// start-up goes on, the main routine still creates every module and calls the
// start-up routine, and the event loop ends at its first turn. It is a flag
// because the request can come before any event loop exists.
//
// Ending the process ends it on the spot with the given exit code: no
// destructors run and nothing that a normal end writes (the settings at
// exit, the last-update date) is written.

void TerminateApplication();
bool ApplicationTerminating();

// The exit code the main routine returns after a normal end of the event
// loop; 0 unless the run set another.
void SetApplicationExitCode(int exitCode);
int ApplicationExitCode();

[[noreturn]] void ExitProcess(int exitCode);
