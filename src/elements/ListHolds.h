#pragma once

#include <QJsonObject>
#include <QString>

#include <vector>

// The rows' holds as kept beside the list file (the part "holds"), which the
// list file has no room for: {"holds": [1, 4, 1, ...]}, one for each row in
// the list's order. A list whose holds are all 1 keeps none.

QJsonObject HoldsJson(const std::vector<int> &holds);

// The holds of `part` for a list of `rows` rows; an empty part: every hold
// 1. A part that is not that, or is not for as many rows, gives every hold 1
// and returns why.
QString ReadHolds(const QJsonObject &part, int rows, std::vector<int> *holds);
