#include "MusicPanel.h"

#include "base/MessageBox.h"
#include "show/MusicSidecar.h"
#include "show/ShowTiming.h"
#include "sound/MusicWaveView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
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

MusicPanel::MusicPanel(const Widgets &widgets, ShowEngine &show) : m_ui(widgets), m_show(show)
{
    m_ui.stepsPerBeat->clear();
    m_ui.stepsPerBeat->addItems(StepsPerBeatChoices());
    m_ui.stepsPerBeat->setCurrentIndex(1);   // one step a beat
    connect(m_ui.stepsPerBeat, &QComboBox::currentIndexChanged, this, &MusicPanel::SettingsChanged);
    connect(m_ui.stepBeats, &QAbstractButton::toggled, this, &MusicPanel::SettingsChanged);
    connect(&m_detect, &BeatDetectJob::Progress, this, [this](int percent) {
        m_ui.statusBar->showMessage(QStringLiteral("Finding the beats… %1 %").arg(percent));
    });
    connect(&m_detect, &BeatDetectJob::Finished, this, [this](const QList<qint64> &beats) {
        SetBeats({beats.begin(), beats.end()});
        m_ui.statusBar->showMessage(QStringLiteral("Found %1 beats").arg(beats.size()));
    });
    connect(m_ui.view, &MusicWaveView::StartChosen, this, [this](qint64) {
        if (HasSong())
            m_ui.statusBar->showMessage(
                QStringLiteral("The next show starts at %1").arg(FormatDuration(m_ui.view->Start())));
        emit SettingsChanged();
    });
    connect(m_ui.view, &MusicWaveView::BeatsEdited, this, [this] {
        m_beats = m_ui.view->Beats();
        m_show.BeatsChanged(m_beats, false);
        emit SettingsChanged();
    });
    // The playhead follows the song while a show plays it.
    m_playhead.setInterval(30);
    connect(&m_playhead, &QTimer::timeout, this, [this] { m_ui.view->SetPlayhead(m_show.SongUs()); });
    connect(&m_show, &ShowEngine::Started, this, [this] {
        if (m_show.PlaysSong()) {
            m_tapTempo.Reset();
            m_playhead.start();
        }
    });
    connect(&m_show, &ShowEngine::Stopped, this, [this] {
        m_playhead.stop();
        m_ui.view->SetPlayhead(-1);
    });
}

MusicPanel::~MusicPanel()
{
    m_detect.Cancel();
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
    QString error;
    std::shared_ptr<const AudioData> audio = LoadAudioFile(path, &error);
    if (!audio) {
        ShowInformation(m_ui.window, QStringLiteral("Music"),
                        QStringLiteral("Could not read %1:\r\n%2").arg(QFileInfo(path).fileName(), error));
        return false;
    }
    // A show to the old song ends with it; a plain show goes on.
    if (m_show.PlaysSong())
        m_show.Stop();
    m_audio = std::move(audio);
    m_songPath = QFileInfo(path).absoluteFilePath();
    m_ui.view->SetSong(m_audio);
    SetBeats({});
    ShowSongLabel();
    DetectAgain();
    return true;
}

void MusicPanel::ShowSongLabel()
{
    m_ui.song->setText(m_audio ? QStringLiteral("%1 (%2)").arg(QFileInfo(m_songPath).fileName(),
                                                              FormatDuration(m_audio->DurationUs()))
                               : QStringLiteral("none"));
    emit SettingsChanged();
}

void MusicPanel::SetBeats(std::vector<std::int64_t> beats)
{
    m_beats = std::move(beats);
    m_ui.view->SetBeats(m_beats);
    m_show.BeatsChanged(m_beats, false);
    emit SettingsChanged();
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
    SetBeats({});
}

SongRequest MusicPanel::Request()
{
    SongRequest request;
    if (!HasSong())
        return request;
    request.kind = SongRequest::Kind::Refused;
    bool ok = false;
    const int offsetMs = m_ui.offset->text().trimmed().toInt(&ok, 10);
    if (!ok) {
        ShowInformation(m_ui.window, QStringLiteral("info"),
                        QStringLiteral("Please set a number of milliseconds to the Offset field!"));
        return request;
    }
    request = Settings();
    request.offsetUs = std::int64_t(offsetMs) * 1000;
    return request;
}

SongRequest MusicPanel::Settings() const
{
    SongRequest request;
    if (!HasSong())
        return request;
    request.kind = SongRequest::Kind::Song;
    request.audio = m_audio;
    request.songUs = m_audio->DurationUs();
    request.startUs = m_ui.view->Start();
    request.offsetUs = std::int64_t(m_ui.offset->text().trimmed().toInt()) * 1000;
    request.mode = m_ui.stepBeats->isChecked() ? StepMode::Beats : StepMode::Fps;
    request.beatsUs = m_beats;
    request.division = DivisionOf(m_ui.stepsPerBeat->currentText());
    return request;
}

void MusicPanel::Tap()
{
    const std::int64_t now = m_show.SongUs();
    if (now < 0) {
        m_ui.statusBar->showMessage(QStringLiteral("Tap while the music plays"));
        return;
    }
    m_detect.Cancel();   // the user's marks are not overwritten by a late detection
    AddBeatMark(m_beats, now);
    m_ui.view->SetBeats(m_beats);
    // On beats, a show follows the marks tapped: this one plays at once.
    m_show.BeatsChanged(m_beats, true);
    emit SettingsChanged();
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
    settings.step = m_ui.stepBeats->isChecked() ? StepMode::Beats : StepMode::Fps;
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
    (settings.step == StepMode::Beats ? m_ui.stepBeats : m_ui.stepFps)->setChecked(true);
    // The marks the user kept, not a fresh detection.
    m_detect.Cancel();
    SetBeats(settings.beatsUs);
    m_ui.statusBar->showMessage(QStringLiteral("Music: %1 with %2 beat marks")
                                    .arg(QFileInfo(song).fileName())
                                    .arg(m_beats.size()));
}
