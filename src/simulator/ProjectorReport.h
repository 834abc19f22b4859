#pragma once

#include "LineSettings.h"
#include "ProjectorStats.h"

#include <QByteArray>
#include <QString>

// The headless run's report, as JSON: port, line, counts and every frame with
// its arrival in ms after the first byte and its cells as "0"/"1", cell 0 first.
QByteArray ProjectorReportJson(const QString &port, int com, const LineSettings &line, const ProjectorStats &stats);

// "0110..." for the 100 cells.
QString CellsText(const LinePattern &cells);
