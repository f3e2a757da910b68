#pragma once

class QWidget;

// The look the borderless dialogs share: a dark title band, a light button
// band and a thin frame, so that a dialog stands out from the grey window it
// opens over. Each band may be null.
void SkinDialog(QWidget &dialog, QWidget *titleBand, QWidget *buttonBand);
