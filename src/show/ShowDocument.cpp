#include "ShowDocument.h"

#include "MusicSidecar.h"
#include "elements/ListHolds.h"
#include "elements/ListRows.h"
#include "sound/AudioFile.h"

#include <QFileInfo>

#include <algorithm>

ShowDocument::ShowDocument(ListRows &rows) : m_rows(rows), m_padsKept(m_pads, rows.List())
{
    m_stack.setUndoLimit(kUndoLimit);
    // Unsaved work is whatever lies between the saved step and this one;
    // every step, Undo and Redo changes it (and the work kept against a crash).
    connect(&m_stack, &QUndoStack::indexChanged, this, &ShowDocument::WorkChanged);
    connect(&m_stack, &QUndoStack::cleanChanged, this, &ShowDocument::WorkChanged);
    connect(&m_rows, &ListRows::RowsChanged, this, &ShowDocument::TimingChanged);
    m_sidecar.Add(m_holdsKept);
    m_sidecar.Add(m_musicKept);
    m_sidecar.Add(m_padsKept);
    connect(&m_padsKept, &PadsKept::WasPut, this, [this] { emit PadsChanged(-1); });
}

void ShowDocument::PutPad(int pad, const Cue &cue)
{
    m_pads.SetPad(pad, cue);
    emit PadsChanged(pad);
}

void ShowDocument::ForgetRows(const std::vector<const QListWidgetItem *> &items)
{
    if (m_pads.IsEmpty() || items.empty())
        return;
    for (const QListWidgetItem *item : items)
        m_pads.ForgetRow(item);
    emit PadsChanged(-1);
}

void ShowDocument::ForgetAllRows()
{
    for (int pad = 0; pad < kPadCount; ++pad) {
        Cue cue = m_pads.Pad(pad);
        cue.rows.clear();
        m_pads.SetPad(pad, cue);
    }
    emit PadsChanged(-1);
}

// The steps go first: some keep rows out of the list, which they delete.
ShowDocument::~ShowDocument()
{
    m_stack.disconnect(this);
    m_stack.clear();
}

void ShowDocument::SetFpsText(const QString &text)
{
    if (text == m_fps)
        return;
    m_fps = text;
    emit TimingChanged();
}

void ShowDocument::SetRepeat(bool repeat)
{
    if (repeat == m_repeat)
        return;
    m_repeat = repeat;
    emit TimingChanged();
}

void ShowDocument::MusicMoved()
{
    emit MusicChanged();
    emit TimingChanged();
}

void ShowDocument::SetStartUs(std::int64_t us)
{
    us = std::clamp<std::int64_t>(us, 0, m_audio ? m_audio->DurationUs() : 0);
    if (us == m_startUs)
        return;
    m_startUs = us;
    MusicMoved();
}

std::shared_ptr<const AudioData> ShowDocument::Decode(const QString &path, QString *error,
                                                      const SongCache::Progress &progress)
{
    return m_songs.Get(QFileInfo(path).absoluteFilePath(), error, progress);
}

void ShowDocument::PutSong(const QString &path, const std::vector<std::int64_t> &beats)
{
    std::shared_ptr<const AudioData> audio;
    // A song that is not there (moved, on a drive not plugged in) stays the
    // show's, marks and all, without sound until it is found.
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        QString error;
        audio = m_songs.Get(path, &error);
        if (!audio)
            emit Problem(QStringLiteral("Music"),
                         QStringLiteral("Could not read %1:\r\n%2").arg(QFileInfo(path).fileName(), error));
    }
    m_audio = std::move(audio);
    m_songPath = path;
    if (m_audio)
        m_songLengths.insert(path, m_audio->DurationUs());
    m_startUs = 0;
    m_beats = path.isEmpty() ? std::vector<std::int64_t>() : beats;
    emit SongChanged();
    emit BeatsChanged(false);
    MusicMoved();
}

std::int64_t ShowDocument::SongLengthUs() const
{
    return m_audio ? m_audio->DurationUs() : m_songLengths.value(m_songPath, 0);
}

void ShowDocument::PutOffset(const QString &text)
{
    if (text == m_offset)
        return;
    m_offset = text;
    MusicMoved();
}

void ShowDocument::PutByBeats(bool byBeats)
{
    if (byBeats == m_byBeats)
        return;
    m_byBeats = byBeats;
    MusicMoved();
}

void ShowDocument::PutStepsPerBeat(const QString &choice)
{
    if (choice == m_perBeat)
        return;
    m_perBeat = choice;
    MusicMoved();
}

void ShowDocument::ChangeBeats(const BeatChange &change, bool forward, bool tapped)
{
    std::vector<std::int64_t> beats = m_beats;
    ApplyBeatChange(beats, change, forward);
    PutBeats(std::move(beats), tapped);
}

void ShowDocument::PutBeats(std::vector<std::int64_t> beats, bool tapped)
{
    m_beats = std::move(beats);
    emit BeatsChanged(tapped);
    MusicMoved();
}

void ShowDocument::NoteHoldsChanged()
{
    emit HoldsChanged();
    emit TimingChanged();
}

ShowTiming ShowDocument::Timing() const
{
    ShowTiming timing;
    timing.fps = ParseFps(m_fps);
    timing.repeat = m_repeat;
    timing.holds = m_rows.Holds();
    const int fps = std::max(timing.fps, 1);
    if (!m_audio) {
        timing.schedule = StepSchedule::Fps(0, fps);
        return timing;
    }
    timing.song = true;
    timing.songUs = m_audio->DurationUs();
    timing.startUs = m_startUs;
    int offsetMs = 0;
    ParseOffsetMs(m_offset, &offsetMs);   // no number yet: none
    timing.offsetUs = std::int64_t(offsetMs) * 1000;
    timing.beatsUs = m_beats;
    std::sort(timing.beatsUs.begin(), timing.beatsUs.end());
    timing.division = DivisionOf(m_perBeat);
    timing.schedule = m_byBeats ? StepSchedule::Beats(timing.startUs, timing.beatsUs, timing.division)
                                : StepSchedule::Fps(timing.startUs, fps);
    return timing;
}

bool ShowDocument::StartProblem(QString *title, QString *text) const
{
    int offsetMs = 0;
    if (m_audio && !ParseOffsetMs(m_offset, &offsetMs)) {
        *title = QStringLiteral("info");
        *text = QStringLiteral("Please set a number of milliseconds to the Offset field!");
        return true;
    }
    if ((!m_audio || !m_byBeats) && ParseFps(m_fps) == 0) {
        *title = QStringLiteral("info");
        *text = QStringLiteral("Please set a number to FPS field!");
        return true;
    }
    return false;
}

void ShowDocument::Restart(bool saved)
{
    m_stack.clear();
    // (clear() leaves an empty stack's clean state as it was.)
    if (saved)
        m_stack.setClean();
    else
        m_stack.resetClean();   // no step of this history is in a file
    emit WorkChanged();
}

void ShowDocument::MarkSaved()
{
    m_stack.setClean();
    emit WorkChanged();
}

bool ShowDocument::NothingToLose() const
{
    return m_rows.Count() == 0 && m_sidecar.IsEmpty();
}

void ShowDocument::SetPath(const QString &path)
{
    const QString absolute = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    if (absolute == m_path)
        return;
    m_path = absolute;
    emit PathChanged();
}

// ---- What is kept beside the list ---------------------------------------------

bool ShowDocument::HoldsKept::IsEmpty() const
{
    const std::vector<int> holds = m_doc.m_rows.Holds();
    return std::all_of(holds.begin(), holds.end(), [](int hold) { return hold == 1; });
}

QJsonObject ShowDocument::HoldsKept::Gather(const QString &) const
{
    return HoldsJson(m_doc.m_rows.Holds());
}

QString ShowDocument::HoldsKept::Put(const QJsonObject &object, const QString &)
{
    const int rows = m_doc.m_rows.Count();
    std::vector<int> holds;
    const QString error = ReadHolds(object, rows, &holds);
    for (int row = 0; row < rows; ++row)
        if (Element *element = m_doc.m_rows.At(row))
            element->hold = holds[static_cast<std::size_t>(row)];
    m_doc.NoteHoldsChanged();
    return error;
}

bool ShowDocument::MusicKept::IsEmpty() const
{
    const ShowDocument &d = m_doc;
    int offsetMs = 0;
    ParseOffsetMs(d.m_offset, &offsetMs);
    return d.m_songPath.isEmpty() && offsetMs == 0 && !d.m_byBeats && DivisionOf(d.m_perBeat) == BeatDivision{};
}

QJsonObject ShowDocument::MusicKept::Gather(const QString &listFolder) const
{
    const ShowDocument &d = m_doc;
    MusicSettings settings;
    settings.songPath = d.m_songPath;
    if (!d.m_songPath.isEmpty())
        settings.beatsUs = d.m_beats;
    settings.offsetMs = d.m_offset.trimmed().toLongLong();
    settings.step = d.m_byBeats ? StepMode::Beats : StepMode::Fps;
    settings.division = DivisionOf(d.m_perBeat);
    settings.songUs = d.SongLengthUs();
    return MusicSettingsJson(settings, listFolder);
}

QString ShowDocument::MusicKept::Put(const QJsonObject &object, const QString &listFolder)
{
    ShowDocument &d = m_doc;
    MusicSettings settings;
    bool found = true;
    QString error;
    if (!object.isEmpty() && !ReadMusicSettings(object, listFolder, &settings, &found, &error))
        settings = MusicSettings();
    d.PutOffset(QString::number(settings.offsetMs));
    d.PutByBeats(settings.step == StepMode::Beats);
    for (const QString &choice : StepsPerBeatChoices())
        if (DivisionOf(choice) == settings.division)
            d.PutStepsPerBeat(choice);
    // A song that moved is kept as the list has it: the marks stay until
    // the song is found, or another one chosen.
    if (settings.songUs > 0 && !settings.songPath.isEmpty())
        d.m_songLengths.insert(settings.songPath, settings.songUs);
    d.PutSong(settings.songPath, settings.beatsUs);
    if (!found)
        emit d.SongNotFound(settings.songPath);
    else if (d.HasSong())
        emit d.MusicRead();
    return error;
}
