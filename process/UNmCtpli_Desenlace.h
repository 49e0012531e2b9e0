#pragma once
// The run's outcome on the progress tab: after the closing message the tab shows the
// period, the company and the reconciliation the batches left (marks listed, settled,
// pending by cause, hours by kind), the same lines batch mode prints, until the next list.
// Thread: user-interface thread.
#include <QStringList>

class QWidget;

// The group box "GbConciliacion" at the foot of the tab's grid layout (made on first use)
// with one row per line: "label: value", an indented line as a sub-item.
void MostrarDesenlace(QWidget* pTbsGrdProgreso, const QStringList& pSlLineas);
// Hides it (the next run, or the next list).
void OcultarDesenlace(QWidget* pTbsGrdProgreso);
