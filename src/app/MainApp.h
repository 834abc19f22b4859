#pragma once

#include "ui_MainApp.h"

#include "history/UnsavedChanges.h"

#include "elements/Element.h"
#include "elements/ListSidecar.h"

#include <QGraphicsPixmapItem>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QTimer>

#include <memory>

class AnimationExport;
class DrawScene;
class EditedLine;
class SequenceEditing;
class ListHistory;
class FileActions;
class FileDrop;
class HoldEditing;
class ListButtons;
class ListDocument;
class MusicPanel;
class ProjectorConnection;
class ShowClocks;
class ShowEngine;
class TimelinePanel;

// The main window. Every user action and timer tick reaches the program in
// one of its slots, which hands it to the part of the program that does it.
class MainApp : public QMainWindow, public Ui_MainApp
{
    Q_OBJECT

public:
    explicit MainApp(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~MainApp() override;

    // Looks serial ports up under these folders instead of /dev and /sys
    // (tests use a made-up device tree).
    void SetDeviceRoots(const QString &devRoot, const QString &sysRoot);
    // How often to look whether a lost projector is back (once a second
    // unless told otherwise; tests look more often).
    void SetLinkLookInterval(int ms);

    // Once the window shows: offers unsaved work that a crash left, then
    // opens the file given on the command line (empty: none), saying what
    // the answers do to work just restored.
    void Start(const QString &file);

    // Where shows take their clocks from (null: the system's steady clock
    // and sound output); tests play shows on simulated time.
    void SetShowClocks(ShowClocks *clocks);

    // The elements behind the rows (tests set lines through it without
    // drawing each).
    ElementList &Elements() { return m_elements; }

private slots:
    void OnMenuUeber();
    void OnTimerPicture();
    void OnButtonClear();
    void OnButtonFill();
    void OnEditToolToggle();
    void OnEditToolOn();
    void OnEditToolOff();
    void OnSortedChanged(int Status);
    void OnButtonNew();
    void OnButtonDelete();
    void OnButtonSaveList();
    void OnButtonUndo();
    void OnCountChanged(QString Value);
    void OnListRowChanged(int Row);
    void OnButtonLoadList();
    void OnRadioRepeat();
    void OnRadioSingle();
    void OnButtonConnect();
    void OnButtonShowList();
    void OnTimerShowList();
    void OnButtonTestSelected();
    void OnButtonLoadImage();
    void OnButtonClearList();
    void OnButtonBlackout();
    // The "Datei" menu's entries beside its designed Beenden.
    void OnMenuOpen();
    void OnMenuSave();
    void OnMenuSaveAs();
    void OnMenuExportAnimation();

private:
    void UpdatePreviewItem();
    void SetUpKeyboard();

    QGraphicsPixmapItem *m_previewItem = nullptr;
    QPixmap m_previewPixmap;
    QImage *m_previewImage = nullptr;
    QTimer m_pictureTimer;
    DrawScene *m_drawScene = nullptr;
    ElementList m_elements;
    // What the preview shows now; an unchanged line is not redrawn.
    LinePattern m_previewCells{};

    // What the list keeps beside its file (the music).
    ListSidecar m_sidecar;
    UnsavedChanges m_unsaved;
    std::unique_ptr<EditedLine> m_line;
    std::unique_ptr<ListHistory> m_history;
    std::unique_ptr<ProjectorConnection> m_projector;
    std::unique_ptr<ShowEngine> m_show;
    std::unique_ptr<ListButtons> m_list;
    std::unique_ptr<ListDocument> m_document;
    std::unique_ptr<FileActions> m_files;
    std::unique_ptr<FileDrop> m_drop;
    std::unique_ptr<SequenceEditing> m_editing;
    std::unique_ptr<HoldEditing> m_holds;
    std::unique_ptr<TimelinePanel> m_timeline;
    AnimationExport *m_export = nullptr;   // a child of the window
#ifdef LUMIPLEX_MUSIC
    std::unique_ptr<MusicPanel> m_music;
#endif
};
