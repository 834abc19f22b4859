#pragma once

#include "AnimationFrames.h"

#include <QObject>
#include <QString>

#include <vector>

class QAction;
class QStatusBar;
class QWidget;
class ShowDocument;

// "Export animation…": one pass of the show, as the show would play it now,
// written as an animated GIF. The writing runs as the window's long work
// (LongWork): on a thread of its own, with a progress dialog that can cancel
// it, while STOP!, Blackout and Esc keep working; the file appears only once
// it is whole.
class AnimationExport : public QObject
{
    Q_OBJECT
public:
    struct Widgets
    {
        QWidget *window;
        QStatusBar *statusBar;
        QAction *action;   // disabled while an export runs
    };
    AnimationExport(const Widgets &widgets, ShowDocument &document);

    void Export();

private:
    // The frames' rows and delays, or false with the user told why not.
    bool Timing(std::vector<GifFrameTiming> *frames);
    QString ChooseFile();
    void Write(const QString &path, const std::vector<GifFrameTiming> &timing);

    Widgets m_ui;
    ShowDocument &m_doc;
};
