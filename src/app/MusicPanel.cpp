#include "MusicPanel.h"

#include "EditedLine.h"
#include "ListHistory.h"
#include "Messages.h"
#include "MusicSteps.h"
#include "ProjectorConnection.h"
#include "ShowPlayer.h"
#include "elements/Element.h"
#include "sound/MusicWaveView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStatusBar>

#include <cmath>

namespace {

const char kMusicFilter[] =
    "Music (*.wav *.flac *.ogg *.oga *.opus *.mp3 *.aiff *.aif);;All files (*.*)";

QString Tr(const char *text)
{
    return QCoreApplication::translate("MainApp", text);
}

// One song file from a file dialog; empty when none was chosen.
QString chooseSongFile(QWidget *window, const QString &title, const QString &folder)
{
    QFileDialog dialog(window, title, folder, Tr(kMusicFilter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().size() != 1)
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

MusicPanel::MusicPanel(const Widgets &widgets, const ElementList &elements, EditedLine &line,
                       ProjectorConnection &projector, ListHistory &history)
    : m_ui(widgets), m_elements(elements), m_line(line), m_projector(projector), m_history(history)
{
    connect(&m_show, &MusicShow::Step, this, &MusicPanel::step);
    connect(&m_show, &MusicShow::SongEnded, this, &MusicPanel::songEnded);
    connect(&m_show, &MusicShow::Failed, this, [this](const QString &reason) {
        Stop();
        ShowInformation(m_ui.window, QStringLiteral("Music"), reason);
    });
    connect(&m_detect, &BeatDetectJob::Progress, this, [this](int percent) {
        m_ui.statusBar->showMessage(QStringLiteral("Finding the beats… %1 %").arg(percent));
    });
    connect(&m_detect, &BeatDetectJob::Finished, this, [this](const QList<qint64> &beats) {
        beatsFound({beats.begin(), beats.end()});
        m_ui.statusBar->showMessage(QStringLiteral("Found %1 beats").arg(beats.size()));
    });
    connect(m_ui.view, &MusicWaveView::StartChosen, this, [this](qint64) {
        if (HasSong())
            m_ui.statusBar->showMessage(
                QStringLiteral("The next show starts at %1").arg(FormatDuration(m_ui.view->Start())));
    });
    connect(m_ui.view, &MusicWaveView::BeatsEdited, this, [this](MusicWaveView::Edit edit) {
        beatsEdited(edit == MusicWaveView::Edit::Moved ? QStringLiteral("Move beat") : QStringLiteral("Delete beat"));
    });
    // Every change of the music is a step: the offset once its typing is
    // done (Return, or the field left), the step choice at once.
    connect(m_ui.offset, &QLineEdit::editingFinished, this, [this] { FinishOffset(); });
    connect(m_ui.stepBeats, &QAbstractButton::toggled, this, [this](bool byBeats) {
        if (byBeats != m_byBeats)
            m_history.Do(MakeStepChoiceStep(*this, byBeats));
    });
    m_history.AddFinisher(this, [this] { FinishOffset(); });
    // The playhead follows the song while it plays.
    m_playhead.setInterval(30);
    connect(&m_playhead, &QTimer::timeout, this, [this] { m_ui.view->SetPlayhead(m_show.SongUs()); });
}

MusicPanel::~MusicPanel()
{
    m_detect.Cancel();
    m_show.Stop();
}

void MusicPanel::ChooseSong()
{
    const QString folder = m_songPath.isEmpty() ? QString() : QFileInfo(m_songPath).absolutePath();
    const QString path = chooseSongFile(m_ui.window, QString(), folder);
    if (!path.isEmpty())
        LoadSong(path);
}

bool MusicPanel::LoadSong(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QString error;
    if (!m_songs.Get(absolute, &error)) {
        ShowInformation(m_ui.window, QStringLiteral("Music"),
                        QStringLiteral("Could not read %1:\r\n%2").arg(QFileInfo(path).fileName(), error));
        return false;
    }
    m_history.Do(MakeSongStep(*this, HasSong() ? m_songPath : QString(), m_beats, absolute, {}, true));
    DetectAgain();
    return true;
}

void MusicPanel::PutSong(const QString &path, const std::vector<std::int64_t> &beats)
{
    Stop();
    // Beats found for the song that goes would land on the one that comes.
    m_detect.Cancel();
    std::shared_ptr<const AudioData> audio;
    if (!path.isEmpty()) {
        QString error;
        audio = m_songs.Get(path, &error);
        if (!audio)
            ShowInformation(m_ui.window, QStringLiteral("Music"),
                            QStringLiteral("Could not read %1:\r\n%2").arg(QFileInfo(path).fileName(), error));
    }
    m_audio = std::move(audio);
    m_songPath = m_audio ? path : QString();
    m_ui.view->SetSong(m_audio);
    putBeats(m_audio ? beats : std::vector<std::int64_t>());
    showSongLabel();
}

void MusicPanel::showSongLabel()
{
    m_ui.song->setText(m_audio ? QStringLiteral("%1 (%2)").arg(QFileInfo(m_songPath).fileName(),
                                                              FormatDuration(m_audio->DurationUs()))
                               : QStringLiteral("none"));
}

void MusicPanel::putBeats(const std::vector<std::int64_t> &beats)
{
    m_beats = beats;
    // The view has them already after its own drag or delete, and keeps
    // the mark selected.
    if (m_ui.view->Beats() != m_beats)
        m_ui.view->SetBeats(m_beats);
}

void MusicPanel::ChangeBeats(const BeatChange &change, bool forward)
{
    std::vector<std::int64_t> beats = m_beats;
    ApplyBeatChange(beats, change, forward);
    putBeats(beats);
}

void MusicPanel::beatsFound(const std::vector<std::int64_t> &beats)
{
    BeatChange change = DiffBeatMarks(m_beats, beats);
    if (!change.IsEmpty())
        m_history.Do(MakeBeatsStep(*this, QStringLiteral("Detect beats"), std::move(change), true));
}

void MusicPanel::beatsEdited(const QString &step)
{
    BeatChange change = DiffBeatMarks(m_beats, m_ui.view->Beats());
    if (!change.IsEmpty())
        m_history.Do(MakeBeatsStep(*this, step, std::move(change)));
}

void MusicPanel::FinishOffset()
{
    const QString typed = m_ui.offset->text();
    if (typed != m_offset)
        m_history.Do(MakeOffsetStep(*this, m_offset, typed));
}

void MusicPanel::PutOffset(const QString &text)
{
    m_offset = text;
    if (m_ui.offset->text() != text)
        m_ui.offset->setText(text);
}

void MusicPanel::PutStepByBeats(bool byBeats)
{
    m_byBeats = byBeats;   // first: the toggle it sets off is no new step
    (byBeats ? m_ui.stepBeats : m_ui.stepFps)->setChecked(true);
}

void MusicPanel::DetectAgain()
{
    if (!m_audio)
        return;
    m_ui.statusBar->showMessage(QStringLiteral("Finding the beats… 0 %"));
    m_detect.Start(m_audio);
}

void MusicPanel::ClearBeats()
{
    m_detect.Cancel();
    if (!m_beats.empty())
        m_history.Do(MakeBeatsStep(*this, QStringLiteral("Clear beats"), DiffBeatMarks(m_beats, {})));
}

void MusicPanel::StartOrStop()
{
    if (IsRunning()) {
        Stop();
        return;
    }
    bool ok = false;
    const int offsetMs = m_ui.offset->text().trimmed().toInt(&ok, 10);
    if (!ok) {
        ShowInformation(m_ui.window, QStringLiteral("info"),
                        QStringLiteral("Please set a number of milliseconds to the Offset field!"));
        return;
    }
    MusicSchedule schedule;
    const std::int64_t start = m_ui.view->Start();
    if (m_ui.stepBeats->isChecked()) {
        if (m_beats.empty()) {
            ShowInformation(m_ui.window, QStringLiteral("info"),
                            QStringLiteral("The song has no beat marks: detect or tap them first!"));
            return;
        }
        schedule.StartBeats(start, m_beats);
    } else {
        const int fps = m_ui.fps->text().toInt(&ok, 10);
        if (!ok || fps <= 0) {
            ShowInformation(m_ui.window, QStringLiteral("info"), QStringLiteral("Please set a number to FPS field!"));
            return;
        }
        schedule.StartFps(start, fps);
        m_projector.NoteCapacity(1000 / fps);
    }
    QString error;
    if (!m_show.Start(m_audio, start, std::int64_t(offsetMs) * 1000, schedule, &error)) {
        ShowInformation(m_ui.window, QStringLiteral("Music"), error);
        return;
    }
    m_tapTempo.Reset();
    m_showing = true;
    m_ui.showButton->setText(QStringLiteral("STOP!"));
    m_playhead.start();
}

void MusicPanel::Stop()
{
    m_show.Stop();
    m_playhead.stop();
    m_ui.view->SetPlayhead(-1);
    if (m_showing) {
        m_showing = false;
        // A stopped beam stops now, not once the queue has drained.
        m_projector.DiscardQueued();
        m_ui.showButton->setText(QStringLiteral("Show List"));
        m_line.PointAtCurrentRow();
    }
}

void MusicPanel::step(qint64 n)
{
    const int rows = m_ui.list->count();
    qint64 row = n - 1;
    if (row >= rows) {
        if (!m_ui.repeat->isChecked()) {
            // Single: one pass of the rows, however much song is left.
            m_ui.current->setText(QStringLiteral("none"));
            Stop();
            return;
        }
        if (rows == 0)
            return;
        row %= rows;
    }
    PlayRow(m_ui.list, m_elements, m_projector, m_ui.current, m_line, static_cast<int>(row));
}

void MusicPanel::songEnded()
{
    // The show has stopped with the song; the window follows.
    m_ui.current->setText(QStringLiteral("none"));
    Stop();
}

void MusicPanel::Tap()
{
    if (!IsRunning()) {
        m_ui.statusBar->showMessage(QStringLiteral("Tap while the music plays"));
        return;
    }
    const std::int64_t now = m_show.SongUs();
    m_detect.Cancel();   // the user's marks are not overwritten by a late detection
    std::vector<std::int64_t> beats = m_beats;
    AddBeatMark(beats, now);
    m_history.Do(MakeBeatsStep(*this, QStringLiteral("Tap"), DiffBeatMarks(m_beats, beats)));
    m_tapTempo.Tap(now);
    const double bpm = m_tapTempo.Bpm();
    m_ui.statusBar->showMessage(bpm > 0 ? QStringLiteral("Tap: %1 BPM").arg(std::lround(bpm))
                                        : QStringLiteral("Tap: beat marked at %1").arg(FormatDuration(now)));
}

MusicSettings MusicPanel::settings() const
{
    MusicSettings settings;
    if (m_audio) {
        settings.songPath = m_songPath;
        settings.beatsUs = m_beats;
    }
    settings.offsetMs = m_ui.offset->text().trimmed().toLongLong();
    settings.step = m_ui.stepBeats->isChecked() ? MusicStepMode::Beats : MusicStepMode::Fps;
    return settings;
}

bool MusicPanel::MusicIsDefault() const
{
    return !m_audio && m_ui.offset->text().trimmed().toLongLong() == 0 && !m_ui.stepBeats->isChecked();
}

QJsonObject MusicPanel::MusicPart(const QString &listFolder) const
{
    return MusicSettingsJson(settings(), listFolder);
}

QString MusicPanel::PutMusicPart(const QJsonObject &part, const QString &listFolder)
{
    MusicSettings settings;
    bool found = true;
    QString error;
    if (!part.isEmpty() && !ReadMusicSettings(part, listFolder, &settings, &found, &error))
        settings = MusicSettings();
    PutOffset(QString::number(settings.offsetMs));
    PutStepByBeats(settings.step == MusicStepMode::Beats);
    if (found) {
        PutSong(settings.songPath, settings.beatsUs);
    } else {
        // Moved: asked for once; no answer leaves the list without music.
        PutSong(QString(), {});
        const QString name = QFileInfo(settings.songPath).fileName();
        const QString song = chooseSongFile(m_ui.window, QStringLiteral("Where is %1?").arg(name), listFolder);
        if (song.isEmpty()) {
            m_ui.statusBar->showMessage(QStringLiteral("The music %1 was not found").arg(name));
            return error;
        }
        // Found elsewhere: a change the list's file does not have yet.
        QString unreadable;
        const QString absolute = QFileInfo(song).absoluteFilePath();
        if (!m_songs.Get(absolute, &unreadable)) {
            ShowInformation(m_ui.window, QStringLiteral("Music"),
                            QStringLiteral("Could not read %1:\r\n%2").arg(QFileInfo(song).fileName(), unreadable));
            return error;
        }
        m_history.Do(MakeSongStep(*this, QString(), {}, absolute, settings.beatsUs, false));
    }
    if (m_audio)
        m_ui.statusBar->showMessage(QStringLiteral("Music: %1 with %2 beat marks")
                                        .arg(QFileInfo(m_songPath).fileName())
                                        .arg(m_beats.size()));
    return error;
}
