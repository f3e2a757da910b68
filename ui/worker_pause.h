#pragma once

// A worker that the no-internet notice holds while the connection is gone
// (the install worker, through the download manager).
class IWorkerPause {
public:
    virtual ~IWorkerPause() = default;
    // Holds the worker when one is running; true only when this call held it.
    virtual bool Pause() = 0;
    // Lets a worker held by Pause go on.
    virtual void Resume() = 0;
};
