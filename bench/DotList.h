#pragma once

// The benchmarks' list of any length: row i is named "Element<i>" and lights
// dot i % 100, written as a .ll file.

#include "elements/LaserListFile.h"

#include <QFile>
#include <QString>

#include <vector>

namespace lumiplex_bench {

inline bool writeDotList(const QString &path, int rows)
{
    std::vector<ListEntry> list(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        ListEntry &entry = list[static_cast<std::size_t>(i)];
        entry.name = QStringLiteral("Element") + QString::number(i);
        entry.cells.fill(0);
        entry.cells[static_cast<std::size_t>(i % 100)] = 1;
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(FormatLaserList(list)) >= 0 && file.flush();
}

} // namespace lumiplex_bench
