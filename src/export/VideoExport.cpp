#include "VideoExport.h"

#include "base/MessageBox.h"
#include "document/DialogFolder.h"
#include "document/LongWork.h"
#include "AnimationFrames.h"
#include "ShowToExport.h"
#include "elements/Element.h"
#include "elements/ListRows.h"
#include "show/ShowDocument.h"
#include "show/ShowTiming.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

static const char kVideoTitle[] = "Export video";

int VideoFps(bool beats, int typedFps)
{
    return beats ? kMaxVideoFps : std::clamp(typedFps, 1, kMaxVideoFps);
}

VideoShow VideoShowOf(const ShowTiming &timing, std::shared_ptr<const AudioData> audio)
{
    VideoShow show;
    show.fps = VideoFps(timing.schedule.Mode() == StepMode::Beats, timing.fps);
    for (const RowSpan &span : FilePass(timing, &show.songFromUs))
        show.spans.push_back({span.row, span.startUs, span.endUs});
    if (timing.song)
        show.audio = std::move(audio);
    return show;
}

VideoExport::VideoExport(const Widgets &widgets, ShowDocument &document)
    : QObject(widgets.window), m_ui(widgets), m_doc(document)
{
    setObjectName(QStringLiteral("VideoExport"));
}

void VideoExport::Export()
{
    const QString title = QString::fromLatin1(kVideoTitle);
    ShowTiming timing;
    if (!ShowToExport(m_ui.window, m_doc, title, &timing))
        return;
    VideoShow show = VideoShowOf(timing, m_doc.Audio());
    show.fps = std::clamp(show.fps, 1, kMaxVideoFps);
    if (show.spans.empty() || show.spans.back().endUs <= 0) {
        ShowInformation(m_ui.window, title, QStringLiteral("This show has no row to see: there is nothing to export."));
        return;
    }
    VideoSettings settings;
    if (!ChooseSize(show, &settings))
        return;
    const QString path = ChooseFile();
    if (path.isEmpty())
        return;
    Write(path, settings, show);
}

bool VideoExport::ChooseSize(const VideoShow &show, VideoSettings *settings)
{
    QDialog dialog(m_ui.window);
    dialog.setObjectName(QStringLiteral("DialogExportVideo"));
    dialog.setWindowTitle(QString::fromLatin1(kVideoTitle));
    auto *about = new QLabel(&dialog);
    about->setObjectName(QStringLiteral("LabelVideoShow"));
    about->setText(QStringLiteral("One pass of the show, %1, at %2 frames a second, %3.")
                       .arg(FormatDuration(show.spans.back().endUs))
                       .arg(show.fps)
                       .arg(show.audio ? QStringLiteral("with the song") : QStringLiteral("without sound")));
    auto *size = new QComboBox(&dialog);
    size->setObjectName(QStringLiteral("ComboVideoSize"));
    for (const VideoSize &s : VideoSizes())
        size->addItem(QString::fromUtf8(s.caption));
    size->setCurrentIndex(std::clamp(m_sizeChoice, 0, size->count() - 1));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Size:"), size);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(about);
    layout->addLayout(form);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    m_sizeChoice = size->currentIndex();
    const VideoSize &chosen = VideoSizes()[static_cast<std::size_t>(m_sizeChoice)];
    settings->width = chosen.width;
    settings->height = chosen.height;
    settings->fps = show.fps;
    return true;
}

QString VideoExport::ChooseFile()
{
    QFileDialog dialog(m_ui.window, QString::fromLatin1(kVideoTitle), DialogFolder());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QString mp4 = QStringLiteral("MP4 video (*.mp4)");
    const QString webm = QStringLiteral("WebM video (*.webm)");
    dialog.setNameFilters({mp4, webm});
    dialog.setDefaultSuffix(QStringLiteral("mp4"));
    // The ending follows the kind chosen, unless the name has one of its own.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, webm](const QString &filter) {
        dialog.setDefaultSuffix(filter == webm ? QStringLiteral("webm") : QStringLiteral("mp4"));
    });
    const QString list = m_doc.Path();
    if (!list.isEmpty())
        dialog.selectFile(QFileInfo(list).completeBaseName() + QStringLiteral(".mp4"));
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().size() != 1)
            return QString();
        const QString path = dialog.selectedFiles().first();
        if (VideoFormatOf(path) != VideoFormat::Unknown) {
            KeepDialogFolder(path);
            return path;
        }
        ShowInformation(m_ui.window, QString::fromLatin1(kVideoTitle),
                        QStringLiteral("%1: a video is written as MP4 (.mp4) or WebM (.webm).")
                            .arg(QFileInfo(path).fileName()));
    }
}

void VideoExport::Write(const QString &path, const VideoSettings &settings, const VideoShow &show)
{
    const QString title = QString::fromLatin1(kVideoTitle);
    const QString name = QFileInfo(path).fileName();
    // The lines as they are now, copied: the writing runs on a thread of its own.
    std::vector<VideoRun> runs;
    std::int64_t frames = 0;
    for (const VideoRowRun &run : VideoRowRuns(show.spans, settings.fps)) {
        const Element *element = m_doc.Rows().At(run.row);
        runs.push_back({element ? *element->pattern : LinePattern{}, run.frames});
        frames += run.frames;
    }
    const VideoSound sound{show.audio, show.songFromUs};

    m_ui.action->setEnabled(false);
    VideoWriteResult result = VideoWriteResult::Failed;
    QString error;
    const bool whole =
        LongWork::Run(m_ui.window, QStringLiteral("Exporting video to %1…").arg(name), [&](WorkProgress &work) {
            work.Report(0, frames);   // the dialog knows the length from the start
            result = WriteVideo(path, settings, runs, sound, work.Callback(), &error);
        });
    m_ui.action->setEnabled(true);

    if (!whole || result == VideoWriteResult::Canceled) {
        m_ui.statusBar->showMessage(QStringLiteral("Export canceled: %1 was not written").arg(name));
        return;
    }
    if (result != VideoWriteResult::Written) {
        ShowInformation(m_ui.window, title, QStringLiteral("Could not write %1: %2").arg(name, error));
        return;
    }
    m_ui.statusBar->showMessage(QStringLiteral("Exported %1 frames (%2) to %3")
                                    .arg(frames)
                                    .arg(FormatDuration(frames * 1'000'000 / settings.fps), name));
}
