#include "MusicPanel.h"

#include "base/MessageBox.h"
#include "document/DialogFolder.h"
#include "document/LongWork.h"
#include "history/ListHistory.h"
#include "history/MusicSteps.h"
#include "show/ShowDocument.h"
#include "show/ShowEngine.h"
#include "show/ShowTiming.h"
#include "sound/AudioFile.h"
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
#include <cstdlib>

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

MusicPanel::MusicPanel(const Widgets &widgets, ShowDocument &document, ShowEngine &show, ListHistory &history)
    : m_ui(widgets), m_doc(document), m_show(show), m_history(history)
{
    m_ui.stepsPerBeat->clear();
    m_ui.stepsPerBeat->addItems(StepsPerBeatChoices());
    m_offsetShown = m_ui.offset->text();
    ShowSettings();

    // The group shows what the document holds.
    connect(&m_doc, &ShowDocument::SongChanged, this, &MusicPanel::ShowSong);
    connect(&m_doc, &ShowDocument::BeatsChanged, this, &MusicPanel::ShowBeats);
    connect(&m_doc, &ShowDocument::MusicChanged, this, &MusicPanel::ShowSettings);
    connect(&m_doc, &ShowDocument::EditsFinishing, this, &MusicPanel::FinishOffset);
    connect(&m_doc, &ShowDocument::SongNotFound, this, &MusicPanel::FindSong);
    connect(&m_doc, &ShowDocument::MusicRead, this, [this] {
        m_ui.statusBar->showMessage(QStringLiteral("Music: %1 with %2 beat marks")
                                        .arg(QFileInfo(m_doc.SongPath()).fileName())
                                        .arg(m_doc.Beats().size()));
    });

    connect(&m_detect, &BeatDetectJob::Progress, this, [this](int percent) {
        m_ui.statusBar->showMessage(QStringLiteral("Finding the beats… %1 %").arg(percent));
    });
    connect(&m_detect, &BeatDetectJob::Finished, this, [this](const QList<qint64> &beats) {
        BeatsFound({beats.begin(), beats.end()});
        m_countSaid = QStringLiteral("Found %1 beats").arg(beats.size());
        m_ui.statusBar->showMessage(m_countSaid);
    });
    connect(m_ui.view, &MusicWaveView::StartChosen, this, [this](qint64 us) {
        m_doc.SetStartUs(us);
        if (m_doc.HasSong())
            m_ui.statusBar->showMessage(
                QStringLiteral("The next show starts at %1").arg(FormatDuration(m_doc.StartUs())));
    });
    connect(m_ui.view, &MusicWaveView::BeatsEdited, this, [this](MusicWaveView::Edit edit) {
        MarksEdited(edit == MusicWaveView::Edit::Moved ? QStringLiteral("Move beat") : QStringLiteral("Delete beat"));
    });
    // Every change of the music is a step: the offset once its typing is
    // done (Return, or the field left), the step choice at once.
    connect(m_ui.offset, &QLineEdit::editingFinished, this, &MusicPanel::FinishOffset);
    connect(m_ui.stepBeats, &QAbstractButton::toggled, this, [this](bool byBeats) {
        if (byBeats != m_doc.ByBeats())
            m_history.Do(MakeStepChoiceStep(m_doc, byBeats));
    });
    connect(m_ui.stepsPerBeat, &QComboBox::currentTextChanged, this, [this](const QString &choice) {
        if (choice != m_doc.StepsPerBeat())
            m_history.Do(MakeStepsPerBeatStep(m_doc, m_doc.StepsPerBeat(), choice));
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

void MusicPanel::ShowSong()
{
    // Beats found for the song that went would land on the one that came.
    m_detect.Cancel();
    m_ui.view->SetSong(m_doc.Audio());
    const QString name = QFileInfo(m_doc.SongPath()).fileName();
    if (m_doc.HasSong())
        m_ui.song->setText(QStringLiteral("%1 (%2)").arg(name, FormatDuration(m_doc.Audio()->DurationUs())));
    else
        m_ui.song->setText(name.isEmpty() ? QStringLiteral("none") : QStringLiteral("%1 (not found)").arg(name));
    ShowBeats();
}

void MusicPanel::ShowBeats()
{
    if (!m_countSaid.isEmpty() && m_ui.statusBar->currentMessage() == m_countSaid) {
        const std::size_t count = m_doc.HasSong() ? m_doc.Beats().size() : 0;
        m_countSaid = count == 1 ? QStringLiteral("1 beat mark") : QStringLiteral("%1 beat marks").arg(count);
        m_ui.statusBar->showMessage(m_countSaid);
    }
    // The view has them already after its own drag or delete, and keeps
    // the mark selected.
    const std::vector<std::int64_t> beats = m_doc.HasSong() ? m_doc.Beats() : std::vector<std::int64_t>();
    if (m_ui.view->Beats() != beats)
        m_ui.view->SetBeats(beats);
}

void MusicPanel::ShowSettings()
{
    if (m_doc.Offset() != m_offsetShown) {
        m_offsetShown = m_doc.Offset();
        if (m_ui.offset->text() != m_offsetShown)
            m_ui.offset->setText(m_offsetShown);
    }
    (m_doc.ByBeats() ? m_ui.stepBeats : m_ui.stepFps)->setChecked(true);
    m_ui.stepsPerBeat->setCurrentText(m_doc.StepsPerBeat());
    if (m_ui.view->Start() != m_doc.StartUs())
        m_ui.view->SetStart(m_doc.StartUs());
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
                       [&](WorkProgress &progress) { audio = m_doc.Decode(absolute, &error, progress.Callback()); })) {
        m_ui.statusBar->showMessage(QStringLiteral("Canceled decoding %1").arg(QFileInfo(path).fileName()));
        return false;
    }
    if (!audio) {
        ShowInformation(m_ui.window, QStringLiteral("Music"),
                        QStringLiteral("Could not read %1:\r\n%2").arg(QFileInfo(path).fileName(), error));
        return false;
    }
    if (FoundAgain(*audio)) {
        m_history.Do(MakeSongStep(m_doc, m_doc.SongPath(), m_doc.Beats(), absolute, m_doc.Beats(), false));
        m_ui.statusBar->showMessage(QStringLiteral("Music: %1 with its %2 beat marks, as the list kept them")
                                        .arg(QFileInfo(absolute).fileName())
                                        .arg(m_doc.Beats().size()));
        return true;
    }
    m_history.Do(MakeSongStep(m_doc, m_doc.SongPath(), m_doc.Beats(), absolute, {}, true));
    DetectAgain();
    return true;
}

bool MusicPanel::FoundAgain(const AudioData &audio) const
{
    // Within a few milliseconds: the same recording, whichever copy or
    // format of it; another song is hardly ever that close.
    constexpr std::int64_t kSameUs = 10'000;
    const std::int64_t kept = m_doc.SongLengthUs();
    return !m_doc.HasSong() && !m_doc.SongPath().isEmpty() && !m_doc.Beats().empty() && kept > 0
        && std::llabs(audio.DurationUs() - kept) <= kSameUs;
}

void MusicPanel::FindSong(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const QString folder = m_doc.Path().isEmpty() ? QString() : QFileInfo(m_doc.Path()).absolutePath();
    const QString song = chooseSongFile(m_ui.window, QStringLiteral("Where is %1?").arg(name), folder);
    if (song.isEmpty()) {
        m_ui.statusBar->showMessage(
            QStringLiteral("The music %1 was not found: its offset and %2 beat marks are kept. Music… points at it "
                           "(the marks stay when its length matches)")
                .arg(name)
                .arg(m_doc.Beats().size()));
        return;
    }
    // Found elsewhere: a change the list's file does not have yet.
    QString unreadable;
    const QString absolute = QFileInfo(song).absoluteFilePath();
    if (!m_doc.Decode(absolute, &unreadable)) {
        ShowInformation(m_ui.window, QStringLiteral("Music"),
                        QStringLiteral("Could not read %1:\r\n%2").arg(QFileInfo(song).fileName(), unreadable));
        return;
    }
    m_history.Do(MakeSongStep(m_doc, m_doc.SongPath(), m_doc.Beats(), absolute, m_doc.Beats(), false));
    m_ui.statusBar->showMessage(QStringLiteral("Music: %1 with %2 beat marks")
                                    .arg(QFileInfo(m_doc.SongPath()).fileName())
                                    .arg(m_doc.Beats().size()));
}

void MusicPanel::BeatsFound(const std::vector<std::int64_t> &beats)
{
    BeatChange change = DiffBeatMarks(m_doc.Beats(), beats);
    if (!change.IsEmpty())
        m_history.Do(MakeBeatsStep(m_doc, QStringLiteral("Detect beats"), std::move(change), true));
}

void MusicPanel::MarksEdited(const QString &step)
{
    BeatChange change = DiffBeatMarks(m_doc.Beats(), m_ui.view->Beats());
    if (!change.IsEmpty())
        m_history.Do(MakeBeatsStep(m_doc, step, std::move(change)));
}

void MusicPanel::FinishOffset()
{
    const QString typed = m_ui.offset->text();
    if (typed != m_doc.Offset())
        m_history.Do(MakeOffsetStep(m_doc, m_doc.Offset(), typed));
}

void MusicPanel::DetectAgain()
{
    if (!m_doc.HasSong())
        return;
    m_ui.statusBar->showMessage(QStringLiteral("Finding the beats… 0 %"));
    m_detect.Start(m_doc.Audio());
}

void MusicPanel::ClearBeats()
{
    m_detect.Cancel();
    if (!m_doc.Beats().empty())
        m_history.Do(MakeBeatsStep(m_doc, QStringLiteral("Clear beats"), DiffBeatMarks(m_doc.Beats(), {})));
}

void MusicPanel::Tap()
{
    const std::int64_t now = m_show.SongUs();
    if (now < 0) {
        m_ui.statusBar->showMessage(QStringLiteral("Tap while the music plays"));
        return;
    }
    m_detect.Cancel();   // the user's marks are not overwritten by a late detection
    std::vector<std::int64_t> beats = m_doc.Beats();
    AddBeatMark(beats, now);
    m_history.Do(MakeTapStep(m_doc, DiffBeatMarks(m_doc.Beats(), beats)));
    m_tapTempo.Tap(now);
    const double bpm = m_tapTempo.Bpm();
    m_ui.statusBar->showMessage(bpm > 0 ? QStringLiteral("Tap: %1 BPM").arg(std::lround(bpm))
                                        : QStringLiteral("Tap: beat marked at %1").arg(FormatDuration(now)));
}
