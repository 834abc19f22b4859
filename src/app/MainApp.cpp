#include "MainApp.h"

#include "CachedBackdrop.h"
#include "base/MessageBox.h"
#include "editor/Preview.h"
#include "outputs/DialogOutputs.h"
#include "show/ShowClock.h"

#include <QGuiApplication>
#include <QLabel>
#include <QShortcut>
#include <QStatusBar>

MainApp::MainApp(QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags), m_previewImage(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32)
{
    LaserLine->setScene(&m_drawScene);
    LaserLine->show();
    m_previewImage.fill(0xFFFFFF);
    UpdatePreviewItem();

    // The document starts from what the form shows, and follows it.
    m_doc.SetFpsText(EditFPS->text());
    m_doc.SetRepeat(RadioRepeat->isChecked());
    connect(EditFPS, &QLineEdit::textChanged, &m_doc, &ShowDocument::SetFpsText);
    connect(RadioRepeat, &QAbstractButton::toggled, &m_doc, &ShowDocument::SetRepeat);
    connect(&m_doc, &ShowDocument::Problem, this, &MainApp::ShowProblem);

    m_outputSetup.Load();
    PlayToTheOutputs();
    connect(&m_network, &NetworkOutputs::OutputsChanged, this, &MainApp::PlayToTheOutputs);
    connect(&m_network, &NetworkOutputs::Note, m_statusBar, [this](const QString &text) { m_statusBar->showMessage(text); });
    connect(&m_show, &ShowEngine::Refused, this, &MainApp::ShowProblem);

    List->setItemDelegate(&m_rowDelegate);
    // Every change to the list is a step of its history, renames too.
    connect(&m_rowDelegate, &NameEditDelegate::Renamed, this,
            [this](int row, const QString &before, const QString &after) { m_history.Renamed(row, before, after); });
    // Every row is one line of name over its miniature, so all rows are the
    // same height; saying so spares the list a size question per row, which
    // was most of what loading 100,000 rows cost.
    List->setUniformItemSizes(true);
    // Every edit of a line shows in its row and its block at once; a
    // finished stroke is a step.
    connect(&m_drawScene, &DrawScene::LineEdited, this, [this] {
        m_line.RepaintRow();
        Timeline->update();
    });
    connect(&m_drawScene, &DrawScene::StrokeEnded, this,
            [this](const LinePattern &before) { m_history.LineDrawn(m_line.Current(), before); });
    connect(List, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // A click on the row that is already current is no row change, yet the
        // strip must edit what is highlighted (after a show moved it elsewhere).
        m_line.PointAt(m_elements.Find(item));
    });

    connect(&m_drop, &FileDrop::Dropped, &m_files, [this](const QString &path) { m_files.Open(path); });
    connect(&m_file, &ListDocument::RecentChosen, &m_files, [this](const QString &path) { m_files.Open(path); });
    connect(&m_files, &FileActions::SongOpened, &m_music, &MusicPanel::LoadSong);
    connect(ButtonMusic, &QAbstractButton::clicked, &m_music, &MusicPanel::ChooseSong);
    // A tap marks a beat of the song that plays, or else, in live play,
    // gives the live tempo.
    connect(ButtonTap, &QAbstractButton::clicked, this, [this] {
        if (!m_show.PlaysSong() && (m_live.IsOn() || m_show.IsLive()))
            m_live.Tap();
        else
            m_music.Tap();
    });
    connect(ButtonClearBeats, &QAbstractButton::clicked, &m_music, &MusicPanel::ClearBeats);
    connect(ButtonDetectBeats, &QAbstractButton::clicked, &m_music, &MusicPanel::DetectAgain);

    connect(&m_pictureTimer, &QTimer::timeout, this, &MainApp::OnTimerPicture);
    m_pictureTimer.setInterval(10);
    m_pictureTimer.start();
    m_drawScene.SetEditTool(Toggle);

#ifndef LUMIPLEX_VIDEO
    // Built without FFmpeg's libraries (Windows): no videos to write.
    menuDatei->removeAction(actionExportVideo);
#endif
    SetUpKeyboard();
    // A show changes this label at every step; its group box need not
    // repaint behind it each time.
    new CachedBackdrop(LabelCurrent);
}

MainApp::~MainApp()
{
    // Nothing points at the lines once they go.
    m_line.PointAt(nullptr);
}

void MainApp::PlayToTheOutputs()
{
    std::vector<ShowOutput *> outputs{&m_serial};
    for (const auto &output : m_network.Outputs())
        outputs.push_back(output.get());
    m_show.SetOutputs(outputs);
}

QLabel *MainApp::AddLengthLabel(QStatusBar *statusBar)
{
    auto *length = new QLabel(statusBar);
    length->setObjectName(QStringLiteral("LabelShowLength"));
    statusBar->addPermanentWidget(length);
    return length;
}

void MainApp::SetUpKeyboard()
{
    // The strip is drawn with the keys too: its frame shows when it has them.
    LaserLine->setStyleSheet(QStringLiteral("QGraphicsView { border: 1px solid palette(mid); }"
                                            "QGraphicsView:focus { border: 1px solid palette(highlight); }"));
    // Ctrl+O, Ctrl+S and Ctrl+Shift+S are the "Datei" menu's (set in the
    // form); Undo, Delete, F2 and the other editing keys the "Bearbeiten" menu's.
    actionBeenden->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(EditCount, &QLineEdit::returnPressed, ButtonNew, &QAbstractButton::click);
    connect(EditFPS, &QLineEdit::returnPressed, ButtonShowList, &QAbstractButton::click);
    // T taps a beat while the music plays (text fields keep their T).
    auto *tap = new QShortcut(QKeySequence(Qt::Key_T), this);
    connect(tap, &QShortcut::activated, ButtonTap, &QAbstractButton::click);
}

void MainApp::ShowProblem(const QString &title, const QString &text)
{
    ShowInformation(this, title, text);
}

void MainApp::SetShowClocks(ShowClocks *clocks)
{
    m_show.SetClocks(clocks);
}

void MainApp::SetDeviceRoots(const QString &devRoot, const QString &sysRoot)
{
    m_serial.SetDeviceRoots(devRoot, sysRoot);
}

void MainApp::SetLinkLookInterval(int ms)
{
    m_serial.SetLinkLookInterval(ms);
}

void MainApp::Start(const QString &file)
{
    const bool restored = m_files.OfferRecovery();
    if (!file.isEmpty())
        m_files.Open(file, restored ? RestoredWorkNote(m_doc.Path(), file) : QString());
}

void MainApp::OnMenuUeber()
{
    ShowInformation(this, QStringLiteral("Über"),
                    QStringLiteral("Lumiplex\r\n\r\n"
                                   "Mit diesem Programm steuere ich meinen kleinen, selbst gebauten Laserprojektor."));
}

// ---- Preview ---------------------------------------------------------------

void MainApp::UpdatePreviewItem()
{
    if (m_previewItem) {
        m_drawScene.removeItem(m_previewItem);
        delete m_previewItem;
    }
    m_previewPixmap = QPixmap::fromImage(m_previewImage);
    m_previewItem = m_drawScene.addPixmap(m_previewPixmap);
}

void MainApp::OnTimerPicture()
{
    const LinePattern *pattern = m_drawScene.Pattern();
    const LinePattern cells = pattern ? *pattern : LinePattern{};
    // Repainting a line that has not changed costs a repaint the user cannot
    // see, every 10 ms; any change, made anywhere, still shows at this tick.
    if (cells != m_previewCells) {
        for (int cell = 0; cell < kCellCount; ++cell)
            DrawPreviewCell(m_previewImage, cell, cells[cell]);
        UpdatePreviewItem();
        m_previewCells = cells;
    }
    m_serial.Tick();
}

// ---- Editing the current line ---------------------------------------------

void MainApp::OnButtonClear() { m_drawScene.ClearPattern(); }
void MainApp::OnButtonFill() { m_drawScene.FillPattern(); }
void MainApp::OnButtonUndo() { m_history.Undo(); }
void MainApp::OnEditToolToggle() { m_drawScene.SetEditTool(Toggle); }
void MainApp::OnEditToolOn() { m_drawScene.SetEditTool(On); }
void MainApp::OnEditToolOff() { m_drawScene.SetEditTool(Off); }

// ---- Element list ------------------------------------------------------------

void MainApp::OnSortedChanged(int Status) { m_list.SetSorted(Status == Qt::Checked); }
void MainApp::OnButtonNew() { m_list.New(); }
void MainApp::OnButtonDelete() { m_list.Delete(); }
void MainApp::OnButtonClearList()
{
    if (!m_files.MayDiscard())
        return;
    // A cleared list belongs to no file (the one it has once the question
    // about unsaved work is answered); its Undo gives the file back.
    m_list.ClearList(m_doc.Path().isEmpty() ? nullptr : m_file.DetachStep());
}
void MainApp::OnListRowChanged(int Row) { m_list.RowChanged(Row); }
void MainApp::OnCountChanged(QString Value) { m_list.CountChanged(Value); }

// ---- Files -------------------------------------------------------------------

void MainApp::OnButtonSaveList() { m_files.SaveList(); }
void MainApp::OnButtonLoadList() { m_files.LoadList(); }
void MainApp::OnButtonLoadImage() { m_files.LoadImage(); }

// Open… loads a list as "Load list" does; Save writes to the list's file
// (asking where when it has none); Save As… asks, as "Save list" does.
void MainApp::OnMenuOpen() { m_files.LoadList(); }
void MainApp::OnMenuSave() { m_files.Save(); }
void MainApp::OnMenuSaveAs() { m_files.SaveList(); }
void MainApp::OnMenuExportAnimation() { m_export.Export(); }
void MainApp::OnMenuImportPicture() { m_files.ImportPicture(); }
void MainApp::OnMenuExportVideo()
{
#ifdef LUMIPLEX_VIDEO
    m_videoExport.Export();
#endif
}
void MainApp::OnMenuExportIlda() { m_ildaExport.Export(); }
void MainApp::OnMenuOutputs()
{
    DialogOutputs dialog(m_outputSetup, this);
    dialog.exec();
}

// ---- Projector and show ------------------------------------------------------

void MainApp::OnButtonConnect()
{
    m_serialPanel.ConnectOrDisconnect();
    m_show.NoteCapacity();
}

// Playback reads "Repeat" when a pass ends; nothing to do on a click.
void MainApp::OnRadioRepeat() {}
void MainApp::OnRadioSingle() {}

void MainApp::OnButtonShowList()
{
    // Shift+Show List plays from the current row.
    if (!m_show.IsRunning() && (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier))
        m_timeline.PlayFromCurrentRow();
    else
        m_show.StartOrStop();
}
// The show's clock wakes the engine itself; a poll here does what is due.
void MainApp::OnTimerShowList() { m_show.Poll(); }
void MainApp::OnButtonTestSelected() { m_show.TestRow(List->currentRow()); }
void MainApp::OnButtonBlackout() { m_show.Blackout(); }
