#pragma once

#include "IldaFile.h"

#include <QObject>
#include <QString>

#include <vector>

class QAction;
class QStatusBar;
class QWidget;
class ShowDocument;
struct ShowTiming;

// One pass of the show with this timing as ILDA steps: each row of the pass
// (as a file that plays by itself shows it, FilePass) with its line (from
// `document`) and its time.
std::vector<IldaStep> IldaStepsOf(const ShowTiming &timing, const ShowDocument &document);

// "Export ILDA…": one pass of the show as an ILDA file for laser software,
// at a frame rate and in a colour the user picks (ILDA files carry no time:
// the player is set to the same rate). The file is written as the window's
// long work (LongWork), with progress and Cancel, and appears only once it
// is whole.
class IldaExport : public QObject
{
    Q_OBJECT
public:
    struct Widgets
    {
        QWidget *window;
        QStatusBar *statusBar;
        QAction *action;   // disabled while an export runs (may be null)
    };
    IldaExport(const Widgets &widgets, ShowDocument &document);

    // One pass of the show as it would play now.
    void Export();
    void Export(const std::vector<IldaStep> &steps);

private:
    bool AskRate(int *fps, std::uint32_t *color);
    QString ChooseFile();
    void Write(const QString &path, const std::vector<IldaStep> &steps, int fps, std::uint32_t color);

    Widgets m_ui;
    ShowDocument &m_doc;
};
