#include "AnimationExport.h"

#include "LineGif.h"
#include "ShowToExport.h"
#include "base/MessageBox.h"
#include "document/DialogFolder.h"
#include "document/LongWork.h"
#include "elements/Element.h"
#include "elements/ListRows.h"
#include "show/ShowDocument.h"
#include "show/ShowPlan.h"
#include "show/ShowTiming.h"
#include "sound/AudioFile.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStatusBar>

static const char kTitle[] = "Export animation";

AnimationExport::AnimationExport(const Widgets &widgets, ShowDocument &document)
    : QObject(widgets.window), m_ui(widgets), m_doc(document)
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
    ShowTiming timing;
    if (!ShowToExport(m_ui.window, m_doc, title, &timing))
        return false;
    std::int64_t startUs = 0;
    std::int64_t endUs = -1;
    if (timing.song) {
        // The show's clock is the song's position plus the offset, and the
        // show ends with the song.
        startUs = timing.startUs + timing.offsetUs;
        endUs = timing.songUs + timing.offsetUs;
    }
    *frames = GifTimings(PassSpans(ShowPlan(timing.holds, timing.schedule), startUs, endUs));
    if (frames->empty()) {
        ShowInformation(m_ui.window, title,
                        QStringLiteral("No row of this show lasts a hundredth of a second: there is nothing to export."));
        return false;
    }
    return true;
}

QString AnimationExport::ChooseFile()
{
    QFileDialog dialog(m_ui.window, QString::fromLatin1(kTitle), DialogFolder());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("GIF animation (*.gif)"));
    dialog.setDefaultSuffix(QStringLiteral("gif"));
    // Where every file dialog opens, under the list's name.
    const QString list = m_doc.Path();
    if (!list.isEmpty())
        dialog.selectFile(QFileInfo(list).completeBaseName() + QStringLiteral(".gif"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().size() != 1)
        return QString();
    KeepDialogFolder(dialog.selectedFiles().first());
    return dialog.selectedFiles().first();
}

void AnimationExport::Write(const QString &path, const std::vector<GifFrameTiming> &timing)
{
    const QString title = QString::fromLatin1(kTitle);
    const QString name = QFileInfo(path).fileName();
    // The lines as they are now, copied: the writing runs on a thread of its own.
    std::vector<LineGifFrame> frames;
    frames.reserve(timing.size());
    std::int64_t lengthCs = 0;
    for (const GifFrameTiming &frame : timing) {
        const Element *element = m_doc.Rows().At(frame.row);
        frames.push_back({element ? *element->pattern : LinePattern{}, frame.delayCs});
        lengthCs += frame.delayCs;
    }
    // Repeat: the animation plays over and over, as the show would.
    const bool repeat = m_doc.Repeat();

    // Written beside the target and put in its place once whole; a file
    // that was there stays as it was until then.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ShowInformation(m_ui.window, title, QStringLiteral("Could not write %1: %2").arg(name, file.errorString()));
        return;
    }

    // Written off the window's thread, as long loads are: the show and
    // the projector stay in hand, and Cancel stops it.
    m_ui.action->setEnabled(false);
    GifWriteResult result = GifWriteResult::Failed;
    QString error;
    const bool whole =
        LongWork::Run(m_ui.window, QStringLiteral("Exporting animation to %1…").arg(name), [&](WorkProgress &work) {
            const qint64 total = static_cast<qint64>(frames.size());
            work.Report(0, total);   // the dialog knows the length from the start
            result = WriteLineGif(file, frames, repeat,
                                  [&](std::size_t written) { return work.Report(static_cast<qint64>(written), total); },
                                  &error);
        });
    m_ui.action->setEnabled(true);

    if (!whole || result == GifWriteResult::Canceled) {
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
