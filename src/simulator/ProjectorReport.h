#pragma once

#include "LineSettings.h"
#include "ProjectorStats.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>

// The headless run's report, as JSON: port, line, counts and every frame with
// its arrival in ms after the first byte and its cells as "0"/"1", cell 0 first;
// `network`: what each network listener received (under "network").
QByteArray ProjectorReportJson(const QString &port, int com, const LineSettings &line, const ProjectorStats &stats,
                               const QJsonArray &network = QJsonArray());

// "0110..." for the 100 cells.
QString CellsText(const LinePattern &cells);
