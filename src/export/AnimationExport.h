#pragma once

#include "AnimationFrames.h"
#include "show/ShowEngine.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class ElementList;
class QAbstractButton;
class QAction;
class QLineEdit;
class QListWidget;
class QStatusBar;
class QWidget;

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
        QListWidget *list;
        QLineEdit *fps;
        QAbstractButton *repeat;
        QStatusBar *statusBar;
        QAction *action;   // disabled while an export runs
    };
    AnimationExport(const Widgets &widgets, const ElementList &elements);

    // Asked what a show would play to (as the show asks at its start).
    void SetSongSource(std::function<SongRequest()> source) { m_songSource = std::move(source); }
    // The list's file, whose name the animation is offered under.
    void SetListPath(std::function<QString()> path) { m_listPath = std::move(path); }
    void Export();

private:
    // The frames' rows and delays, or false with the user told why not.
    bool Timing(std::vector<GifFrameTiming> *frames);
    QString ChooseFile();
    void Write(const QString &path, const std::vector<GifFrameTiming> &timing);

    Widgets m_ui;
    const ElementList &m_elements;
    std::function<SongRequest()> m_songSource;
    std::function<QString()> m_listPath;
};
