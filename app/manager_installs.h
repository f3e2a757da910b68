#pragma once

class TManagerUpdateOperations;

// Where the update run's two installations are handed to the run: what was
// downloaded for the current product is installed by the product itself;
// databases have no installation of their own in this build yet, so the run
// writes a trace line and installs none.
void InstallManagerInstalls(TManagerUpdateOperations &operations);
