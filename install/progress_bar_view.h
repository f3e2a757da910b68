#pragma once

// A progress bar of a window as the download manager and the file operations
// drive it, so neither holds a widget. Its range is in the caller's units
// (bytes of a copy, percent of a job); the operations read its value at
// their start and move it as they go, and never own it. Called on the main
// thread only: the manager queues a worker's positions there.
class ProgressBarView {
public:
    virtual ~ProgressBarView() = default;
    virtual double Value() const = 0;
    virtual double Minimum() const = 0;
    virtual double Maximum() const = 0;
    virtual void SetValue(double value) = 0;
    virtual void SetRange(double minimum, double maximum) = 0;
};
