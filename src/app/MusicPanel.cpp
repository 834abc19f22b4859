#include "MusicPanel.h"

#include "DialogFolder.h"
#include "EditedLine.h"
#include "LongWork.h"
#include "Messages.h"
#include "ProjectorConnection.h"
#include "ShowPlayer.h"
#include "elements/Element.h"
#include "sound/MusicSidecar.h"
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
    QFileDialog dialog(window, title, folder.isEmpty() ? DialogFolder() : folder, Tr(kMusicFilter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().size() != 1)
        return {};
    KeepDialogFolder(dialog.selectedFiles().first());
    return dialog.selectedFiles().first();
}

} // namespace

MusicPanel::MusicPanel(const Widgets &widgets, const ElementList &elements, EditedLine &line,
                       ProjectorConnection &projector)
    : m_ui(widgets), m_elements(elements), m_line(line), m_projector(projector)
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
        setBeats({beats.begin(), beats.end()});
        m_ui.statusBar->showMessage(QStringLiteral("Found %1 beats").arg(beats.size()));
    });
    connect(m_ui.view, &MusicWaveView::StartChosen, this, [this](qint64) {
        if (HasSong())
            m_ui.statusBar->showMessage(
                QStringLiteral("The next show starts at %1").arg(FormatDuration(m_ui.view->Start())));
    });
    connect(m_ui.view, &MusicWaveView::BeatsEdited, this, [this] { m_beats = m_ui.view->Beats(); });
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
    const QString path = chooseSongFile(m_ui.window, QString(), QString());
    if (!path.isEmpty())
        LoadSong(path);
}

bool MusicPanel::LoadSong(const QString &path)
{
    QString error;
    std::shared_ptr<const AudioData> audio;
    // Decoded off the window's thread; Cancel keeps the song there was.
    if (!LongWork::Run(m_ui.window, QStringLiteral("Decoding %1…").arg(QFileInfo(path).fileName()),
                       [&](WorkProgress &progress) { audio = LoadAudioFile(path, &error, progress.Callback()); })) {
        m_ui.statusBar->showMessage(QStringLiteral("Canceled decoding %1").arg(QFileInfo(path).fileName()));
        return false;
    }
    if (!audio) {
        ShowInformation(m_ui.window, QStringLiteral("Music"),
                        QStringLiteral("Could not read %1:\r\n%2").arg(QFileInfo(path).fileName(), error));
        return false;
    }
    Stop();
    m_audio = std::move(audio);
    m_songPath = QFileInfo(path).absoluteFilePath();
    m_ui.view->SetSong(m_audio);
    setBeats({});
    showSongLabel();
    DetectAgain();
    return true;
}

void MusicPanel::showSongLabel()
{
    m_ui.song->setText(m_audio ? QStringLiteral("%1 (%2)").arg(QFileInfo(m_songPath).fileName(),
                                                              FormatDuration(m_audio->DurationUs()))
                               : QStringLiteral("none"));
}

void MusicPanel::setBeats(std::vector<std::int64_t> beats)
{
    m_beats = std::move(beats);
    m_ui.view->SetBeats(m_beats);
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
    setBeats({});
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
    AddBeatMark(m_beats, now);
    m_ui.view->SetBeats(m_beats);
    m_tapTempo.Tap(now);
    const double bpm = m_tapTempo.Bpm();
    m_ui.statusBar->showMessage(bpm > 0 ? QStringLiteral("Tap: %1 BPM").arg(std::lround(bpm))
                                        : QStringLiteral("Tap: beat marked at %1").arg(FormatDuration(now)));
}

void MusicPanel::ListSaved(const QString &listPath)
{
    if (!m_audio)
        return;
    MusicSettings settings;
    settings.songPath = m_songPath;
    settings.offsetMs = m_ui.offset->text().trimmed().toLongLong();
    settings.step = m_ui.stepBeats->isChecked() ? MusicStepMode::Beats : MusicStepMode::Fps;
    settings.beatsUs = m_beats;
    QString error;
    if (!WriteMusicSidecar(listPath, settings, &error))
        m_ui.statusBar->showMessage(QStringLiteral("The music could not be kept beside the list: %1 (%2)")
                                        .arg(QFileInfo(MusicSidecarPath(listPath)).fileName(), error));
}

void MusicPanel::ListLoaded(const QString &listPath)
{
    MusicSettings settings;
    bool found = false;
    QString error;
    const QString sidecarName = QFileInfo(MusicSidecarPath(listPath)).fileName();
    switch (ReadMusicSidecar(listPath, &settings, &found, &error)) {
    case SidecarRead::Absent:
        return;
    case SidecarRead::Unreadable:
        m_ui.statusBar->showMessage(QStringLiteral("Ignored %1: %2").arg(sidecarName, error));
        return;
    case SidecarRead::Read:
        break;
    }
    QString song = settings.songPath;
    if (!found) {
        // Moved: asked for once; no answer leaves the list without music.
        song = chooseSongFile(m_ui.window, QStringLiteral("Where is %1?").arg(QFileInfo(song).fileName()),
                              QFileInfo(listPath).absolutePath());
        if (song.isEmpty()) {
            m_ui.statusBar->showMessage(
                QStringLiteral("The music %1 was not found").arg(QFileInfo(settings.songPath).fileName()));
            return;
        }
    }
    if (!LoadSong(song))
        return;
    m_ui.offset->setText(QString::number(settings.offsetMs));
    (settings.step == MusicStepMode::Beats ? m_ui.stepBeats : m_ui.stepFps)->setChecked(true);
    // The marks the user kept, not a fresh detection.
    m_detect.Cancel();
    setBeats(settings.beatsUs);
    m_ui.statusBar->showMessage(QStringLiteral("Music: %1 with %2 beat marks")
                                    .arg(QFileInfo(song).fileName())
                                    .arg(m_beats.size()));
}
