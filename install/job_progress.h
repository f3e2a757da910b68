#pragma once

// A progress bar of a window as the download manager drives it: a position
// from 0 to 100, set on the main thread only. The forms library wraps its
// widgets in it, so the manager holds no widget.
class TProgressBar {
public:
    virtual ~TProgressBar() = default;
    virtual void SetPosition(int percent) = 0;
};
