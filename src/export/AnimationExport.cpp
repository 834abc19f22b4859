#include "AnimationExport.h"

#include "LineGif.h"
#include "base/MessageBox.h"
#include "elements/Element.h"
#include "show/ShowPlan.h"
#include "sound/AudioFile.h"

#include <QAbstractButton>
#include <QAction>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QTimer>

#include <atomic>
#include <thread>

static const char kTitle[] = "Export animation";

namespace {

// How far the writing has come, and Cancel. Not modal, and shown without
// taking the keyboard: STOP!, Blackout and Esc must reach the projector
// while the file is written. Esc here darkens the projector too, as it does
// everywhere in the window; Cancel (or closing the dialog) stops the export.
class ExportProgress : public QDialog
{
public:
    ExportProgress(QWidget *parent, const QString &text, int frames, std::function<void()> cancel,
                   std::function<void()> escape)
        : QDialog(parent), m_cancel(std::move(cancel)), m_escape(std::move(escape))
    {
        setObjectName(QStringLiteral("ExportProgress"));
        setWindowTitle(QString::fromLatin1(kTitle));
        setAttribute(Qt::WA_ShowWithoutActivating);
        auto *layout = new QVBoxLayout(this);
        m_label = new QLabel(text, this);
        m_bar = new QProgressBar(this);
        m_bar->setRange(0, frames);
        m_bar->setValue(0);
        m_button = new QPushButton(QStringLiteral("Cancel"), this);
        layout->addWidget(m_label);
        layout->addWidget(m_bar);
        layout->addWidget(m_button, 0, Qt::AlignRight);
        connect(m_button, &QPushButton::clicked, this, [this] { Cancel(); });
    }

    void SetValue(int written) { m_bar->setValue(written); }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            if (m_escape)
                m_escape();
            return;
        }
        QDialog::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override
    {
        Cancel();
        event->ignore();   // it goes when the writing has stopped
    }

private:
    void Cancel()
    {
        if (!m_button->isEnabled())
            return;
        m_button->setEnabled(false);
        m_label->setText(QStringLiteral("Canceling…"));
        m_cancel();
    }

    std::function<void()> m_cancel;
    std::function<void()> m_escape;
    QLabel *m_label;
    QProgressBar *m_bar;
    QPushButton *m_button;
};

} // namespace

AnimationExport::AnimationExport(const Widgets &widgets, const ElementList &elements)
    : QObject(widgets.window), m_ui(widgets), m_elements(elements)
{
    setObjectName(QStringLiteral("AnimationExport"));
}

void AnimationExport::Export()
{
    std::vector<GifFrameTiming> timing;
    if (!Timing(&timing))
        return;
    const QString path = ChooseFile();
    if (path.isEmpty())
        return;
    Write(path, timing);
}

bool AnimationExport::Timing(std::vector<GifFrameTiming> *frames)
{
    const QString title = QString::fromLatin1(kTitle);
    if (m_ui.list->count() == 0) {
        ShowInformation(m_ui.window, title, QStringLiteral("The list is empty: there is nothing to export."));
        return false;
    }
    // The steps as the show would take them if it started now.
    const SongRequest song = m_songSource ? m_songSource() : SongRequest();
    if (song.kind == SongRequest::Kind::Refused)
        return false;
    int fps = 0;
    if (song.kind == SongRequest::Kind::None || song.mode == StepMode::Fps) {
        bool ok = false;
        fps = m_ui.fps->text().toInt(&ok, 10);
        if (!ok || fps <= 0) {
            ShowInformation(m_ui.window, QStringLiteral("info"), QStringLiteral("Please set a number to FPS field!"));
            return false;
        }
    }
    StepSchedule schedule = StepSchedule::Fps(0, std::max(fps, 1));
    std::int64_t startUs = 0;
    std::int64_t endUs = -1;
    if (song.kind == SongRequest::Kind::Song) {
        schedule = song.mode == StepMode::Beats ? StepSchedule::Beats(song.startUs, song.beatsUs, song.division)
                                                : StepSchedule::Fps(song.startUs, fps);
        // The show's clock is the song's position plus the offset, and the
        // show ends with the song.
        startUs = song.startUs + song.offsetUs;
        if (song.audio)
            endUs = song.audio->DurationUs() + song.offsetUs;
        if (song.mode == StepMode::Beats && schedule.StepCount() == 0) {
            ShowInformation(m_ui.window, title,
                            QStringLiteral("The song has no beat marks after the start: detect or tap them first."));
            return false;
        }
    }
    std::vector<int> holds;
    holds.reserve(static_cast<std::size_t>(m_ui.list->count()));
    for (int row = 0; row < m_ui.list->count(); ++row) {
        const Element *element = m_elements.Find(m_ui.list->item(row));
        holds.push_back(element ? element->hold : 1);
    }
    *frames = GifTimings(PassSpans(ShowPlan(holds, schedule), startUs, endUs));
    if (frames->empty()) {
        ShowInformation(m_ui.window, title,
                        QStringLiteral("No row of this show lasts a hundredth of a second: there is nothing to export."));
        return false;
    }
    return true;
}

QString AnimationExport::ChooseFile()
{
    QFileDialog dialog(m_ui.window, QString::fromLatin1(kTitle));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("GIF animation (*.gif)"));
    dialog.setDefaultSuffix(QStringLiteral("gif"));
    // Beside the list, under its name.
    const QString list = m_listPath ? m_listPath() : QString();
    if (!list.isEmpty()) {
        const QFileInfo info(list);
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.completeBaseName() + QStringLiteral(".gif"));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().size() != 1)
        return QString();
    return dialog.selectedFiles().first();
}

void AnimationExport::Write(const QString &path, const std::vector<GifFrameTiming> &timing)
{
    const QString title = QString::fromLatin1(kTitle);
    const QString name = QFileInfo(path).fileName();
    // The lines as they are now: the list may change while the file is written.
    std::vector<LineGifFrame> frames;
    frames.reserve(timing.size());
    std::int64_t lengthCs = 0;
    for (const GifFrameTiming &frame : timing) {
        const Element *element = m_elements.Find(m_ui.list->item(frame.row));
        frames.push_back({element ? *element->pattern : LinePattern{}, frame.delayCs});
        lengthCs += frame.delayCs;
    }
    // Repeat: the animation plays over and over, as the show would.
    const bool repeat = m_ui.repeat->isChecked();

    // Written beside the target and put in its place once whole; a file
    // that was there stays as it was until then.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ShowInformation(m_ui.window, title, QStringLiteral("Could not write %1: %2").arg(name, file.errorString()));
        return;
    }

    m_ui.action->setEnabled(false);
    std::atomic<std::size_t> written{0};
    std::atomic<bool> canceled{false};
    std::atomic<bool> finished{false};
    GifWriteResult result = GifWriteResult::Failed;
    QString error;
    QEventLoop loop;
    std::thread worker([&] {
        result = WriteLineGif(file, frames, repeat,
                              [&](std::size_t n) {
                                  written.store(n, std::memory_order_relaxed);
                                  return !canceled.load(std::memory_order_relaxed);
                              },
                              &error);
        finished = true;
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });

    QPointer<ExportProgress> progress;
    QTimer update;
    update.setInterval(100);
    connect(&update, &QTimer::timeout, &loop, [&] {
        if (progress)
            progress->SetValue(static_cast<int>(written.load(std::memory_order_relaxed)));
    });
    QTimer showProgress;
    showProgress.setSingleShot(true);
    connect(&showProgress, &QTimer::timeout, &loop, [&] {
        progress = new ExportProgress(m_ui.window, QStringLiteral("Exporting animation to %1…").arg(name),
                                      static_cast<int>(frames.size()), [&] { canceled = true; }, m_escape);
        progress->SetValue(static_cast<int>(written.load(std::memory_order_relaxed)));
        progress->show();
        update.start();
    });
    showProgress.start(m_dialogDelayMs);

    loop.exec();
    // The loop also ends when the program does: the file is not wanted then.
    if (!finished)
        canceled = true;
    worker.join();
    delete progress;
    m_ui.action->setEnabled(true);

    // Canceled is canceled, even when the writing got to its end meanwhile.
    if (canceled) {
        file.cancelWriting();
        m_ui.statusBar->showMessage(QStringLiteral("Export canceled: %1 was not written").arg(name));
        return;
    }
    if (result != GifWriteResult::Written || !file.commit()) {
        if (result == GifWriteResult::Written)
            error = file.errorString();
        ShowInformation(m_ui.window, title, QStringLiteral("Could not write %1: %2").arg(name, error));
        return;
    }
    m_ui.statusBar->showMessage(QStringLiteral("Exported %1 frames (%2) to %3")
                                    .arg(frames.size())
                                    .arg(FormatDuration(lengthCs * 10'000), name));
}
