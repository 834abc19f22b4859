#pragma once

#include "IldaFile.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QStatusBar;
class QWidget;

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
    explicit IldaExport(const Widgets &widgets);

    // One pass of the show as it would play now, asked at each export.
    void SetSteps(std::function<std::vector<IldaStep>()> steps) { m_steps = std::move(steps); }
    // The list's file, whose name the ILDA file is offered under.
    void SetListPath(std::function<QString()> path) { m_listPath = std::move(path); }

    void Export();
    void Export(const std::vector<IldaStep> &steps);

private:
    bool AskRate(int *fps, std::uint32_t *color);
    QString ChooseFile();
    void Write(const QString &path, const std::vector<IldaStep> &steps, int fps, std::uint32_t color);

    Widgets m_ui;
    std::function<std::vector<IldaStep>()> m_steps;
    std::function<QString()> m_listPath;
};
