#include "IldaExport.h"

#include "AnimationFrames.h"
#include "ShowToExport.h"
#include "base/MessageBox.h"
#include "document/DialogFolder.h"
#include "document/LongWork.h"
#include "elements/Element.h"
#include "elements/ListRows.h"
#include "show/ShowDocument.h"
#include "show/ShowTiming.h"
#include "sound/AudioFile.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

const char kIldaTitle[] = "Export ILDA";
const QString kIldaFpsKey = QStringLiteral("IldaExport/fps");
const QString kIldaColorKey = QStringLiteral("IldaExport/color");

QString IldaColorText(std::uint32_t color)
{
    return QStringLiteral("#%1").arg(color & 0xffffff, 6, 16, QLatin1Char('0'));
}

bool ParseIldaColor(const QString &typed, std::uint32_t *color)
{
    const QString text = typed.trimmed();
    if (text.size() != 7 || text[0] != u'#')
        return false;
    bool ok = false;
    const uint value = text.mid(1).toUInt(&ok, 16);
    for (int i = 1; i < 7; ++i)
        if (!text[i].isLetterOrNumber())   // toUInt would take a sign
            return false;
    if (!ok)
        return false;
    *color = value;
    return true;
}

} // namespace

std::vector<IldaStep> IldaStepsOf(const ShowTiming &timing, const ShowDocument &document)
{
    std::vector<IldaStep> steps;
    for (const RowSpan &span : FilePass(timing)) {
        const Element *element = document.Rows().At(span.row);
        steps.push_back({element ? *element->pattern : LinePattern{}, span.endUs - span.startUs});
    }
    return steps;
}

IldaExport::IldaExport(const Widgets &widgets, ShowDocument &document)
    : QObject(widgets.window), m_ui(widgets), m_doc(document)
{
    setObjectName(QStringLiteral("IldaExport"));
}

void IldaExport::Export()
{
    ShowTiming timing;
    if (ShowToExport(m_ui.window, m_doc, QString::fromLatin1(kIldaTitle), &timing))
        Export(IldaStepsOf(timing, m_doc));
}

void IldaExport::Export(const std::vector<IldaStep> &steps)
{
    if (steps.empty()) {
        ShowInformation(m_ui.window, QString::fromLatin1(kIldaTitle),
                        QStringLiteral("The list is empty: there is nothing to export."));
        return;
    }
    int fps = kIldaDefaultFps;
    std::uint32_t color = 0xff0000;
    for (;;) {
        if (!AskRate(&fps, &color))
            return;
        // Too long for one file at this rate: said before any file is chosen.
        std::int64_t frames = 0;
        for (std::int64_t count : IldaFrameCounts(steps, fps))
            frames += count;
        if (frames <= kIldaMaxFrames)
            break;
        ShowInformation(m_ui.window, QString::fromLatin1(kIldaTitle),
                        QStringLiteral("At %1 frames a second the show is %2 frames long; an ILDA file holds at most "
                                       "%3. Choose a lower rate.")
                            .arg(fps)
                            .arg(frames)
                            .arg(kIldaMaxFrames));
    }
    const QString path = ChooseFile();
    if (path.isEmpty())
        return;
    Write(path, steps, fps, color);
}

bool IldaExport::AskRate(int *fps, std::uint32_t *color)
{
    QSettings settings;
    int keptFps = settings.value(kIldaFpsKey, kIldaDefaultFps).toInt();
    if (keptFps < 1 || keptFps > kIldaMaxFps)
        keptFps = kIldaDefaultFps;
    std::uint32_t keptColor = 0xff0000;
    ParseIldaColor(settings.value(kIldaColorKey).toString(), &keptColor);

    QDialog dialog(m_ui.window);
    dialog.setObjectName(QStringLiteral("DialogIldaExport"));
    dialog.setWindowTitle(QString::fromLatin1(kIldaTitle));
    auto *rate = new QLineEdit(QString::number(keptFps), &dialog);
    rate->setObjectName(QStringLiteral("EditIldaFps"));
    auto *colorEdit = new QLineEdit(IldaColorText(keptColor), &dialog);
    colorEdit->setObjectName(QStringLiteral("EditIldaColor"));
    colorEdit->setMaxLength(7);
    auto *note = new QLabel(QStringLiteral("ILDA files carry no time: set the laser software to play them at the same "
                                           "rate."),
                            &dialog);
    note->setWordWrap(true);
    auto *problem = new QLabel(&dialog);
    problem->setObjectName(QStringLiteral("LabelIldaProblem"));
    problem->setStyleSheet(QStringLiteral("color: #be1e1e;"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Frames per second:"), rate);
    form->addRow(QStringLiteral("Colour of a lit dot:"), colorEdit);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(problem);
    layout->addWidget(buttons);

    // OK only with a rate and a colour that are right; what is wrong shows.
    auto check = [&] {
        bool ok = false;
        const int value = rate->text().trimmed().toInt(&ok);
        std::uint32_t c = 0;
        QString why;
        if (!ok || value < 1 || value > kIldaMaxFps)
            why = QStringLiteral("The rate is a whole number of frames a second from 1 to %1.").arg(kIldaMaxFps);
        else if (!ParseIldaColor(colorEdit->text(), &c))
            why = QStringLiteral("A colour is written #rrggbb, for instance #ff0000 for red.");
        problem->setText(why);
        buttons->button(QDialogButtonBox::Ok)->setEnabled(why.isEmpty());
    };
    QObject::connect(rate, &QLineEdit::textChanged, &dialog, check);
    QObject::connect(colorEdit, &QLineEdit::textChanged, &dialog, check);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    check();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *fps = rate->text().trimmed().toInt();
    ParseIldaColor(colorEdit->text(), color);
    settings.setValue(kIldaFpsKey, *fps);
    settings.setValue(kIldaColorKey, IldaColorText(*color));
    return true;
}

QString IldaExport::ChooseFile()
{
    QFileDialog dialog(m_ui.window, QString::fromLatin1(kIldaTitle), DialogFolder());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("ILDA file (*.ild)"));
    dialog.setDefaultSuffix(QStringLiteral("ild"));
    const QString list = m_doc.Path();
    if (!list.isEmpty())
        dialog.selectFile(QFileInfo(list).completeBaseName() + QStringLiteral(".ild"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().size() != 1)
        return QString();
    KeepDialogFolder(dialog.selectedFiles().first());
    return dialog.selectedFiles().first();
}

void IldaExport::Write(const QString &path, const std::vector<IldaStep> &steps, int fps, std::uint32_t color)
{
    const QString title = QString::fromLatin1(kIldaTitle);
    const QString name = QFileInfo(path).fileName();
    // Written beside the target and put in its place once whole; a file
    // that was there stays as it was until then.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ShowInformation(m_ui.window, title, QStringLiteral("Could not write %1: %2").arg(name, file.errorString()));
        return;
    }
    if (m_ui.action)
        m_ui.action->setEnabled(false);
    IldaWriteResult result = IldaWriteResult::Failed;
    QString error;
    std::int64_t frames = 0;
    // Off the window's thread, as long loads are: the show and the
    // projector stay in hand, and Cancel stops it.
    const bool whole =
        LongWork::Run(m_ui.window, QStringLiteral("Exporting ILDA to %1…").arg(name), [&](WorkProgress &work) {
            result = WriteIldaFile(file, steps, fps, color,
                                   [&](std::int64_t done, std::int64_t total) {
                                       frames = total;
                                       return work.Report(done, total);
                                   },
                                   &error);
        });
    if (m_ui.action)
        m_ui.action->setEnabled(true);

    if (!whole || result == IldaWriteResult::Canceled) {
        file.cancelWriting();
        if (m_ui.statusBar)
            m_ui.statusBar->showMessage(QStringLiteral("Export canceled: %1 was not written").arg(name));
        return;
    }
    if (result != IldaWriteResult::Written || !file.commit()) {
        if (result == IldaWriteResult::Written)
            error = file.errorString();
        else
            file.cancelWriting();
        ShowInformation(m_ui.window, title, QStringLiteral("Could not write %1: %2").arg(name, error));
        return;
    }
    if (m_ui.statusBar)
        m_ui.statusBar->showMessage(QStringLiteral("Exported %1 frames at %2 FPS (%3) to %4")
                                        .arg(frames)
                                        .arg(fps)
                                        .arg(FormatDuration(frames * 1'000'000 / fps), name));
}
