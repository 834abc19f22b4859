#pragma once

#include <QString>

class QWidget;
class ShowDocument;
struct ShowTiming;

// The show as an export would take it if it started now, from the settings
// as typed: false, with the user told why in a box titled `title`, when it
// gives nothing to export (an empty list, settings that make no show, a
// show on beats with no mark after the start).
bool ShowToExport(QWidget *window, ShowDocument &document, const QString &title, ShowTiming *timing);
