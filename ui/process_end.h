#pragma once

#include <QString>

// How the run ends the application or the process.
class IProcessEnd {
public:
    virtual ~IProcessEnd() = default;
    // The application is asked to end: its event loop stops.
    virtual void Terminate() = 0;
    virtual bool IsTerminating() const = 0;
    // The process ends at once with `exitCode`; nothing more runs. A fake
    // returns, and the caller then returns at once too.
    virtual void EndProcess(int exitCode) = 0;
    // A run nobody watches is over: `summary` goes to stderr, and the
    // application ends as Terminate ends it, with `exitCode`.
    virtual void EndRun(int exitCode, const QString &summary) = 0;
};

// The application object and the process of this program.
class TApplicationProcessEnd : public IProcessEnd {
public:
    void Terminate() override;
    bool IsTerminating() const override;
    void EndProcess(int exitCode) override;
    void EndRun(int exitCode, const QString &summary) override;
};
