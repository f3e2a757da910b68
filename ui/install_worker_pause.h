#pragma once

#include "ui/worker_pause.h"

// The install worker as the no-internet notice holds it: through the download
// manager's pause gate, and only a worker that is running and not yet held,
// so the notice never resumes a worker that someone else paused.
class TInstallWorkerPause : public IWorkerPause {
public:
    bool Pause() override;
    void Resume() override;
};
