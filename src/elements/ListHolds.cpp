#include "ListHolds.h"

#include "Element.h"

#include <QJsonArray>

#include <algorithm>

QJsonObject HoldsJson(const std::vector<int> &holds)
{
    QJsonArray array;
    for (int hold : holds)
        array.append(hold);
    return QJsonObject{{QStringLiteral("holds"), array}};
}

QString ReadHolds(const QJsonObject &part, int rows, std::vector<int> *holds)
{
    holds->assign(static_cast<std::size_t>(std::max(rows, 0)), 1);
    if (part.isEmpty())
        return QString();
    const QJsonValue value = part.value(QLatin1String("holds"));
    const QJsonArray read = value.toArray();
    if (!value.isArray())
        return QStringLiteral("it holds no holds");
    // The list was changed without them (by an older version, or in a text
    // editor): which hold is whose is not known.
    if (read.size() != rows)
        return QStringLiteral("they are for %1 rows, and the list has %2").arg(read.size()).arg(rows);
    for (int row = 0; row < rows; ++row) {
        const double hold = read.at(row).toDouble(0);
        if (!(hold >= 1 && hold <= kMaxHold) || hold != static_cast<int>(hold)) {
            std::fill(holds->begin(), holds->end(), 1);
            return QStringLiteral("row %1 has no hold from 1 to %2").arg(row + 1).arg(kMaxHold);
        }
        (*holds)[static_cast<std::size_t>(row)] = static_cast<int>(hold);
    }
    return QString();
}
