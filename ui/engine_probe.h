#pragma once

// Whether the drawing engine (and with it a design program) runs.
class IEngineProbe {
public:
    virtual ~IEngineProbe() = default;
    virtual bool IsEngineRunning() = 0;
};

// The process list, through the run's shared check.
class TProcessEngineProbe : public IEngineProbe {
public:
    bool IsEngineRunning() override;
};
