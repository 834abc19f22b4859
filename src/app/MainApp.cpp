#include "MainApp.h"

#include "BlackoutKey.h"
#include "CachedBackdrop.h"
#include "EditMenu.h"
#include "editor/EditedLine.h"
#include "document/FileActions.h"
#include "export/AnimationExport.h"
#include "document/FileDrop.h"
#include "history/ListButtons.h"
#include "document/ListDocument.h"
#include "history/SequenceEditing.h"
#include "history/ListHistory.h"
#include "base/MessageBox.h"
#include "document/LongWork.h"
#ifdef LUMIPLEX_MUSIC
#include "MusicPanel.h"
#endif
#include "ProjectorConnection.h"
#include "TimelinePanel.h"
#include "history/HoldEditing.h"
#include "show/TimelineView.h"
#include "show/ShowEngine.h"
#include "editor/DrawScene.h"
#include "editor/Preview.h"
#include "elements/ElementRowDelegate.h"
#include "elements/ListHolds.h"
#include "elements/ListFiles.h"
#include "document/RecoveryStore.h"

#include <QGuiApplication>
#include <QLabel>
#include <QShortcut>

MainApp::MainApp(QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags),
      m_unsaved(this, [this] { return m_files->Save(); },
                [this] { return List->count() == 0 && m_sidecar.IsEmpty(); })
{
    setupUi(this);
    m_drawScene = new DrawScene(0, 0, 800, 8);
    m_previewItem = nullptr;
    m_previewImage = new QImage(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32);
    LaserLine->setScene(m_drawScene);
    LaserLine->show();
    m_previewImage->fill(0xFFFFFF);
    UpdatePreviewItem();

    m_line = std::make_unique<EditedLine>(m_drawScene, List, m_elements);
    m_projector = std::make_unique<ProjectorConnection>(this, ButtonConnect, ComboPort, ComboBaud, m_statusBar);
    m_show = std::make_unique<ShowEngine>(
        ShowEngine::Widgets{this, List, ButtonShowList, EditFPS, RadioRepeat, LabelCurrent}, m_elements, *m_line,
        *m_projector);
    m_history = std::make_unique<ListHistory>(List, m_elements, *m_line, m_unsaved);
    m_unsaved.SetFinishEdits([this] { m_history->FinishEdits(); });
    m_list = std::make_unique<ListButtons>(List, m_elements, *m_line, m_unsaved, *m_history, m_statusBar);
    m_document = std::make_unique<ListDocument>(
        this, m_unsaved, m_statusBar, menuRecentLists,
        ListDocument::Hooks{[this] { return ListFileText(*List, m_elements); },
                            [this](const QString &folder) {
                                return m_sidecar.IsEmpty() ? QByteArray() : m_sidecar.WholeText(folder);
                            },
                            [this](const QString &path) { m_files->Open(path); },
                            [this](const QString &list, const QString &sidecar) {
                                return m_files->Restore(list, sidecar);
                            }});
    m_files = std::make_unique<FileActions>(this, List, m_elements, *m_list, m_unsaved, *m_history, *m_document,
                                            m_sidecar, m_statusBar);
    m_drop = std::make_unique<FileDrop>(this, [this](const QString &path) { m_files->Open(path); });
    // While a large file is read, the show and the projector stay in hand.
    new LongWork(this, {ButtonShowList, ButtonBlackout}, [this] { ButtonBlackout->click(); });
    m_editing = std::make_unique<SequenceEditing>(this, List, m_elements, *m_line, *m_history, m_statusBar);
    m_holds = std::make_unique<HoldEditing>(EditHold, List, m_elements, *m_history, m_statusBar);
    new EditMenu(this, *this, *m_history, *m_editing, *m_holds);

    auto *rows = new ElementRowDelegate(List, &m_elements);
    List->setItemDelegate(rows);
    // How long the show is, always in view at the right of the status bar.
    auto *length = new QLabel(m_statusBar);
    length->setObjectName(QStringLiteral("LabelShowLength"));
    m_statusBar->addPermanentWidget(length);
    m_timeline = std::make_unique<TimelinePanel>(
        TimelinePanel::Widgets{Timeline, List, rows, EditFPS, RadioRepeat, length, MusicView}, m_elements, *m_line,
        *m_show, *m_history, *m_holds);
    // The holds are kept beside the list file, which has no room for them.
    m_sidecar.Add({QStringLiteral("holds"), QStringLiteral("The holds"),
                   [this] { return HoldsAreAllOne(*List, m_elements); },
                   [this](const QString &) { return HoldsPart(*List, m_elements); },
                   [this](const QJsonObject &part, const QString &) {
                       const QString error = PutHoldsPart(part, *List, m_elements);
                       List->viewport()->update();
                       Timeline->HoldsChanged();
                       m_holds->Refresh();
                       return error;
                   }});
    m_export = new AnimationExport(
        AnimationExport::Widgets{this, List, EditFPS, RadioRepeat, m_statusBar, actionExportAnimation}, m_elements);
    m_export->SetListPath([this] { return m_document->Path(); });
#ifdef LUMIPLEX_MUSIC
    m_music = std::make_unique<MusicPanel>(MusicPanel::Widgets{this, m_statusBar, LabelMusic, EditOffset, RadioStepFPS,
                                                               RadioStepBeats, ComboStepsPerBeat, MusicView},
                                           *m_show, *m_history);
    m_show->SetSongSource([this] { return m_music->Request(); });
    m_timeline->SetSongSettings([this] { return m_music->Settings(); });
    connect(m_music.get(), &MusicPanel::SettingsChanged, this, [this] { m_timeline->SongSettingsChanged(); });
    m_export->SetSongSource([this] { return m_music->Request(); });
    m_files->SetSongOpener([this](const QString &path) { m_music->LoadSong(path); });
    m_sidecar.Add({QStringLiteral("music"), QStringLiteral("The music"), [this] { return m_music->MusicIsDefault(); },
                   [this](const QString &folder) { return m_music->MusicPart(folder); },
                   [this](const QJsonObject &part, const QString &folder) {
                       return m_music->PutMusicPart(part, folder);
                   }});
    connect(ButtonMusic, &QAbstractButton::clicked, this, [this] { m_music->ChooseSong(); });
    connect(ButtonTap, &QAbstractButton::clicked, this, [this] { m_music->Tap(); });
    connect(ButtonClearBeats, &QAbstractButton::clicked, this, [this] { m_music->ClearBeats(); });
    connect(ButtonDetectBeats, &QAbstractButton::clicked, this, [this] { m_music->DetectAgain(); });
#else
    // Built without the sound libraries (Windows): no music to play; the
    // timeline stands in the group's place.
    groupMusic->hide();
    musicViewsLayout->removeWidget(Timeline);
    groupsLayout->addWidget(Timeline, 2, 1, 1, 4);
#endif

    connect(&m_pictureTimer, &QTimer::timeout, this, &MainApp::OnTimerPicture);
    connect(m_show.get(), &ShowEngine::StepDue, this, &MainApp::OnTimerShowList);
    m_pictureTimer.setInterval(10);
    m_pictureTimer.start();
    m_drawScene->SetEditTool(Toggle);

    // Every change to the list is a step of its history, renames too.
    rows->SetRenameListener([this](int row, const QString &before, const QString &after) {
        m_history->Renamed(row, before, after);
    });
    // Every row is one line of name over its miniature, so all rows are the
    // same height; saying so spares the list a size question per row, which
    // was most of what loading 100,000 rows cost.
    List->setUniformItemSizes(true);
    // Every edit of a line shows in its row at once; a finished stroke is a step.
    m_drawScene->SetEditListener([this] {
        m_line->RepaintRow();
        m_timeline->LineChanged();
    });
    m_drawScene->SetStrokeListener([this](const LinePattern &before) {
        m_history->LineDrawn(m_line->Current(), before);
    });
    connect(List, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // A click on the row that is already current is no row change, yet the
        // strip must edit what is highlighted (after a show moved it elsewhere).
        m_line->PointAt(m_elements.Find(item));
    });
    SetUpKeyboard();
    // A show changes this label at every step; its group box need not
    // repaint behind it each time.
    new CachedBackdrop(LabelCurrent);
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
#ifdef LUMIPLEX_MUSIC
    auto *tap = new QShortcut(QKeySequence(Qt::Key_T), this);
    connect(tap, &QShortcut::activated, ButtonTap, &QAbstractButton::click);
#endif
    // Esc darkens the projector from anywhere in the window; an open rename
    // editor, popup or dialog takes its Esc first.
    new BlackoutKey(this, [this] { ButtonBlackout->click(); });
}

MainApp::~MainApp()
{
#ifdef LUMIPLEX_MUSIC
    m_music.reset();
#endif
    m_timeline.reset();
    m_show.reset();   // the show (and its song) stops before the elements it plays go
    m_projector->Close();
    m_line->PointAt(nullptr);
    m_elements.Clear();
    m_pictureTimer.stop();
    delete m_drawScene;   // takes the preview item with it
    delete m_previewImage;
}

void MainApp::SetShowClocks(ShowClocks *clocks)
{
    m_show->SetClocks(clocks);
}

void MainApp::SetDeviceRoots(const QString &devRoot, const QString &sysRoot)
{
    m_projector->SetDeviceRoots(devRoot, sysRoot);
}

void MainApp::SetLinkLookInterval(int ms)
{
    m_projector->SetLinkLookInterval(ms);
}

void MainApp::Start(const QString &file)
{
    const bool restored = m_document->OfferRecovery();
    if (!file.isEmpty())
        m_files->Open(file, restored ? RestoredWorkNote(m_document->Path(), file) : QString());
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
        m_drawScene->removeItem(m_previewItem);
        delete m_previewItem;
    }
    m_previewPixmap = QPixmap::fromImage(*m_previewImage);
    m_previewItem = m_drawScene->addPixmap(m_previewPixmap);
}

void MainApp::OnTimerPicture()
{
    const LinePattern *pattern = m_drawScene->Pattern();
    const LinePattern cells = pattern ? *pattern : LinePattern{};
    // Repainting a line that has not changed costs a repaint the user cannot
    // see, every 10 ms; any change, made anywhere, still shows at this tick.
    if (cells != m_previewCells) {
        for (int cell = 0; cell < kCellCount; ++cell)
            DrawPreviewCell(*m_previewImage, cell, cells[cell]);
        UpdatePreviewItem();
        m_previewCells = cells;
    }
    m_projector->Tick();
}

// ---- Editing the current line ---------------------------------------------

void MainApp::OnButtonClear() { m_drawScene->ClearPattern(); }
void MainApp::OnButtonFill() { m_drawScene->FillPattern(); }
void MainApp::OnButtonUndo() { m_history->Undo(); }
void MainApp::OnEditToolToggle() { m_drawScene->SetEditTool(Toggle); }
void MainApp::OnEditToolOn() { m_drawScene->SetEditTool(On); }
void MainApp::OnEditToolOff() { m_drawScene->SetEditTool(Off); }

// ---- Element list ------------------------------------------------------------

void MainApp::OnSortedChanged(int Status) { m_list->SetSorted(Status == Qt::Checked); }
void MainApp::OnButtonNew() { m_list->New(); }
void MainApp::OnButtonDelete() { m_list->Delete(); }
void MainApp::OnButtonClearList()
{
    // A cleared list belongs to no file (the one it has once the question
    // about unsaved work is answered); its Undo gives the file back.
    m_list->ClearList([this] { return m_document->Path().isEmpty() ? nullptr : m_document->DetachStep(); });
}
void MainApp::OnListRowChanged(int Row) { m_list->RowChanged(Row); }
void MainApp::OnCountChanged(QString Value) { m_list->CountChanged(Value); }

// ---- Files -------------------------------------------------------------------

void MainApp::OnButtonSaveList() { m_files->SaveList(); }
void MainApp::OnButtonLoadList() { m_files->LoadList(); }
void MainApp::OnButtonLoadImage() { m_files->LoadImage(); }

// Open… loads a list as "Load list" does; Save writes to the list's file
// (asking where when it has none); Save As… asks, as "Save list" does.
void MainApp::OnMenuOpen() { m_files->LoadList(); }
void MainApp::OnMenuSave() { m_files->Save(); }
void MainApp::OnMenuSaveAs() { m_files->SaveList(); }
void MainApp::OnMenuExportAnimation() { m_export->Export(); }

// ---- Projector and show ------------------------------------------------------

void MainApp::OnButtonConnect()
{
    m_projector->ConnectOrDisconnect();
    m_show->NoteCapacity();
}

// Playback reads "Repeat" when a pass ends; nothing to do on a click.
void MainApp::OnRadioRepeat() {}
void MainApp::OnRadioSingle() {}

void MainApp::OnButtonShowList()
{
    // Shift+Show List plays from the current row.
    if (!m_show->IsRunning() && (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier))
        m_timeline->PlayFromCurrentRow();
    else
        m_show->StartOrStop();
}
void MainApp::OnTimerShowList() { m_show->Step(); }
void MainApp::OnButtonTestSelected() { m_show->TestSelected(); }
void MainApp::OnButtonBlackout() { m_show->Blackout(); }
