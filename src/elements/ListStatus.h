#pragma once

#include <QString>

// What an action did to the list, as the status bar says it. Files are
// named without their folder.

// "1 element", "12 elements"
QString ElementCount(qsizetype count);

QString StatusLoaded(qsizetype count, const QString &path);   // "Loaded 12 elements from show.ll"
QString StatusMade(qsizetype count, const QString &path);     // "Made 20000 elements from wave.png"
QString StatusCanceled(const QString &path);                  // "Canceled reading big.ll: the list is as it was"
QString StatusSaved(qsizetype count, const QString &path);    // "Saved 2 elements to show.ll"
QString StatusAdded(qsizetype count);                         // "Added 3 elements"
QString StatusDeleted(qsizetype count);                       // "Deleted 3 elements"
QString StatusPasted(qsizetype count);                        // "Pasted 4 elements"
QString StatusCleared(qsizetype count);                       // "Cleared 12 elements"
