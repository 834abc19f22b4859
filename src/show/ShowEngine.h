#pragma once

#include "ShowClock.h"
#include "ShowStepper.h"
#include "SongRequest.h"
#include "StepSchedule.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class EditedLine;
class ElementList;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QWidget;
struct Element;
class ShowOutput;

// Every show: plays the rows of the list in order as frames to the projector,
// once or over and over, each row for as many steps as it holds, with the
// strip and "Current:" following it, and drives "Show List"/"STOP!". Its
// steps come at the FPS typed on the steady clock, or on a song's own clock,
// at the FPS or on the beat marks.
class ShowEngine : public QObject
{
    Q_OBJECT
public:
    struct Widgets
    {
        QWidget *window;
        QListWidget *list;
        QAbstractButton *showButton;
        QLineEdit *fps;
        QAbstractButton *repeat;
        QLabel *current;
    };
    ShowEngine(const Widgets &widgets, const ElementList &elements, EditedLine &line, ShowOutput &output);
    ~ShowEngine() override;

    // Where shows take their clocks from (null: the system's). Tests give
    // clocks on simulated time.
    void SetClocks(ShowClocks *clocks);
    // Asked at each start whether the show plays to a song, and how.
    void SetSongSource(std::function<SongRequest()> source) { m_songSource = std::move(source); }

    bool IsRunning() const { return m_stepper.IsRunning(); }
    bool PlaysSong() const { return IsRunning() && m_song; }
    // The song's position while a show plays one; -1 otherwise.
    std::int64_t SongUs() const;
    // Where the running show is on the time a timeline lays its rows along:
    // the song's position, or for a plain show the time since a show from
    // the first row would have started; -1 while no show runs.
    std::int64_t PlanUs() const;

    // "Show List", or "STOP!" while a show runs.
    void StartOrStop();
    // A show from this row (in this pass of a show to a song that repeats),
    // with the song at the row's time, as if it had played up to there. A
    // running show stops first.
    void StartFrom(int row, int pass = 0);
    // The show's clock woke it (through StepDue): plays the step due now.
    void Step();
    // Ends the show: nothing more of it goes out, the strip edits the
    // highlighted row again and "Current:" names it.
    void Stop();
    // Stops any show, throws away what still waits to go out and sends one
    // all-dark frame at once.
    void Blackout();
    // "Test selected": the current row's line, once.
    void TestSelected();
    // Tells the link how many frames a second the running show asks of it.
    void NoteCapacity();
    // The song's beat marks changed while a show on them plays: the steps
    // follow the new marks from now on; a mark just tapped plays at once.
    void BeatsChanged(const std::vector<std::int64_t> &beatsUs, bool tapped);

signals:
    // The clock says a step may be due: the window hands it back to Step.
    void StepDue();
    void Started();
    void Stopped();
    // The show sent this row's frame (its first step, or the one due when
    // the steps before it were passed by).
    void RowPlayed(int row);

private:
    void Start(int row, int pass);
    // The holds of the list's rows, top to bottom.
    std::vector<int> Holds() const;
    void Play(qint64 n, qint64 passed);
    // One step of the pass: false when it ended the show.
    bool Advance(bool play);
    void PlayRow(QListWidgetItem *item, Element *element);
    void SongEnded();
    void Failed(const QString &reason);

    Widgets m_ui;
    const ElementList &m_elements;
    EditedLine &m_line;
    ShowOutput &m_output;
    SystemClocks m_systemClocks;
    ShowClocks *m_clocks = &m_systemClocks;
    std::function<SongRequest()> m_songSource;
    std::unique_ptr<ShowClock> m_clock;
    std::unique_ptr<ShowClock> m_stoppedClock;
    ShowStepper m_stepper;
    bool m_song = false;
    // A plain show's time 0 on its clock: when a show from the first row
    // would have started.
    std::int64_t m_planOriginUs = 0;
    // How a show on beats divides them, from where in the song it started.
    std::int64_t m_songStartUs = 0;
    BeatDivision m_division;
    // The row the next step plays, and how many of its steps went before.
    int m_index = 0;
    int m_stepInRow = 0;
    // The row whose frame went out last in this pass (-1: none yet).
    int m_playedRow = -1;
};
