#include "MusicPanel.h"

#include "MusicSteps.h"
#include "base/MessageBox.h"
#include "document/DialogFolder.h"
#include "document/LongWork.h"
#include "history/ListHistory.h"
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
    QFileDialog dialog(window, title, folder.isEmpty() ? DialogFolder() : folder, Tr(kMusicFilter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().size() != 1)
        return {};
    KeepDialogFolder(dialog.selectedFiles().first());
    return dialog.selectedFiles().first();
}

} // namespace

MusicPanel::MusicPanel(const Widgets &widgets, ShowEngine &show, ListHistory &history)
    : m_ui(widgets), m_show(show), m_history(history)
{
    m_ui.stepsPerBeat->clear();
    m_ui.stepsPerBeat->addItems(StepsPerBeatChoices());
    m_ui.stepsPerBeat->setCurrentText(m_perBeat);
    connect(m_ui.stepBeats, &QAbstractButton::toggled, this, &MusicPanel::SettingsChanged);
    connect(&m_detect, &BeatDetectJob::Progress, this, [this](int percent) {
        m_ui.statusBar->showMessage(QStringLiteral("Finding the beats… %1 %").arg(percent));
    });
    connect(&m_detect, &BeatDetectJob::Finished, this, [this](const QList<qint64> &beats) {
        BeatsFound({beats.begin(), beats.end()});
        m_ui.statusBar->showMessage(QStringLiteral("Found %1 beats").arg(beats.size()));
    });
    connect(m_ui.view, &MusicWaveView::StartChosen, this, [this](qint64) {
        if (HasSong())
            m_ui.statusBar->showMessage(
                QStringLiteral("The next show starts at %1").arg(FormatDuration(m_ui.view->Start())));
        emit SettingsChanged();
    });
    connect(m_ui.view, &MusicWaveView::BeatsEdited, this, [this](MusicWaveView::Edit edit) {
        BeatsEdited(edit == MusicWaveView::Edit::Moved ? QStringLiteral("Move beat") : QStringLiteral("Delete beat"));
    });
    // Every change of the music is a step: the offset once its typing is
    // done (Return, or the field left), the step choice at once.
    connect(m_ui.offset, &QLineEdit::editingFinished, this, [this] { FinishOffset(); });
    connect(m_ui.stepBeats, &QAbstractButton::toggled, this, [this](bool byBeats) {
        if (byBeats != m_byBeats)
            m_history.Do(MakeStepChoiceStep(*this, byBeats));
    });
    connect(m_ui.stepsPerBeat, &QComboBox::currentTextChanged, this, [this](const QString &choice) {
        if (choice != m_perBeat)
            m_history.Do(MakeStepsPerBeatStep(*this, m_perBeat, choice));
        emit SettingsChanged();
    });
    m_history.AddFinisher(this, [this] { FinishOffset(); });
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
    const QString path = chooseSongFile(m_ui.window, QString(), QString());
    if (!path.isEmpty())
        LoadSong(path);
}

bool MusicPanel::LoadSong(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QString error;
    std::shared_ptr<const AudioData> audio;
    // Decoded off the window's thread; Cancel keeps the song there was.
    if (!LongWork::Run(m_ui.window, QStringLiteral("Decoding %1…").arg(QFileInfo(path).fileName()),
                       [&](WorkProgress &progress) { audio = m_songs.Get(absolute, &error, progress.Callback()); })) {
        m_ui.statusBar->showMessage(QStringLiteral("Canceled decoding %1").arg(QFileInfo(path).fileName()));
        return false;
    }
    if (!audio) {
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
    // A show to the song that goes ends with it; a plain show goes on.
    if (m_show.PlaysSong())
        m_show.Stop();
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
    PutBeats(m_audio ? beats : std::vector<std::int64_t>());
    ShowSongLabel();
}

void MusicPanel::ShowSongLabel()
{
    m_ui.song->setText(m_audio ? QStringLiteral("%1 (%2)").arg(QFileInfo(m_songPath).fileName(),
                                                              FormatDuration(m_audio->DurationUs()))
                               : QStringLiteral("none"));
    emit SettingsChanged();
}

void MusicPanel::PutBeats(const std::vector<std::int64_t> &beats)
{
    m_beats = beats;
    // The view has them already after its own drag or delete, and keeps
    // the mark selected.
    if (m_ui.view->Beats() != m_beats)
        m_ui.view->SetBeats(m_beats);
    // A show on beats follows them from now on; a tapped mark plays at once.
    m_show.BeatsChanged(m_beats, m_tapping);
    emit SettingsChanged();
}

void MusicPanel::ChangeBeats(const BeatChange &change, bool forward)
{
    std::vector<std::int64_t> beats = m_beats;
    ApplyBeatChange(beats, change, forward);
    PutBeats(beats);
}

void MusicPanel::BeatsFound(const std::vector<std::int64_t> &beats)
{
    BeatChange change = DiffBeatMarks(m_beats, beats);
    if (!change.IsEmpty())
        m_history.Do(MakeBeatsStep(*this, QStringLiteral("Detect beats"), std::move(change), true));
}

void MusicPanel::BeatsEdited(const QString &step)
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

void MusicPanel::PutStepsPerBeat(const QString &choice)
{
    m_perBeat = choice;   // first: the change it sets off is no new step
    m_ui.stepsPerBeat->setCurrentText(choice);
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

SongRequest MusicPanel::Request()
{
    SongRequest request;
    if (!HasSong())
        return request;
    // A show starts from the offset as typed: its typing is done.
    FinishOffset();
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
    std::vector<std::int64_t> beats = m_beats;
    AddBeatMark(beats, now);
    m_tapping = true;
    m_history.Do(MakeBeatsStep(*this, QStringLiteral("Tap"), DiffBeatMarks(m_beats, beats)));
    m_tapping = false;
    m_tapTempo.Tap(now);
    const double bpm = m_tapTempo.Bpm();
    m_ui.statusBar->showMessage(bpm > 0 ? QStringLiteral("Tap: %1 BPM").arg(std::lround(bpm))
                                        : QStringLiteral("Tap: beat marked at %1").arg(FormatDuration(now)));
}

MusicSettings MusicPanel::Kept() const
{
    MusicSettings settings;
    if (m_audio) {
        settings.songPath = m_songPath;
        settings.beatsUs = m_beats;
    }
    settings.offsetMs = m_ui.offset->text().trimmed().toLongLong();
    settings.step = m_ui.stepBeats->isChecked() ? StepMode::Beats : StepMode::Fps;
    settings.division = DivisionOf(m_ui.stepsPerBeat->currentText());
    return settings;
}

bool MusicPanel::MusicIsDefault() const
{
    return !m_audio && m_ui.offset->text().trimmed().toLongLong() == 0 && !m_ui.stepBeats->isChecked()
        && DivisionOf(m_ui.stepsPerBeat->currentText()) == BeatDivision{};
}

QJsonObject MusicPanel::MusicPart(const QString &listFolder) const
{
    return MusicSettingsJson(Kept(), listFolder);
}

QString MusicPanel::PutMusicPart(const QJsonObject &part, const QString &listFolder)
{
    MusicSettings settings;
    bool found = true;
    QString error;
    if (!part.isEmpty() && !ReadMusicSettings(part, listFolder, &settings, &found, &error))
        settings = MusicSettings();
    PutOffset(QString::number(settings.offsetMs));
    PutStepByBeats(settings.step == StepMode::Beats);
    for (const QString &choice : StepsPerBeatChoices())
        if (DivisionOf(choice) == settings.division)
            PutStepsPerBeat(choice);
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
