#pragma once

#include "ui_MainApp.h"

#include "BlackoutKey.h"
#include "EditMenu.h"
#include "LiveControls.h"
#include "MusicPanel.h"
#include "SerialPanel.h"
#include "ShowControls.h"
#include "TimelinePanel.h"
#include "document/FileActions.h"
#include "document/FileDrop.h"
#include "document/ListDocument.h"
#include "document/LongWork.h"
#include "editor/DrawScene.h"
#include "editor/EditedLine.h"
#include "elements/Element.h"
#include "elements/ElementRowDelegate.h"
#include "elements/ListRows.h"
#include "export/AnimationExport.h"
#include "export/IldaExport.h"
#ifdef LUMIPLEX_VIDEO
#include "export/VideoExport.h"
#endif
#include "history/HoldEditing.h"
#include "history/ListButtons.h"
#include "history/ListHistory.h"
#include "history/SequenceEditing.h"
#include "network/NetworkOutputs.h"
#include "network/OutputSetup.h"
#include "projector/SerialOutput.h"
#include "show/ShowDocument.h"
#include "show/ShowEngine.h"

#include <QGraphicsPixmapItem>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QTimer>

class ShowClocks;

// The main window. Every user action and timer tick reaches the program in
// one of its slots, which hands it to the part of the program that does it.
//
// Its parts are members built in the order they depend on each other (the
// form first), each handed what it works on when it is built; they go in the
// reverse order, so the show stops before the elements it plays go, and the
// projector is darkened and let go before the window.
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
    void OnMenuImportPicture();
    void OnMenuExportVideo();
    void OnMenuExportIlda();
    // "Outputs…" (also the serial interface group's button).
    void OnMenuOutputs();

private:
    // The form's widgets exist before any part that is handed one.
    struct Form
    {
        explicit Form(MainApp *window) { window->setupUi(window); }
    };

    void UpdatePreviewItem();
    void SetUpKeyboard();
    void ShowProblem(const QString &title, const QString &text);
    static QLabel *AddLengthLabel(QStatusBar *statusBar);
    // The show plays to the projector and to every network output there is.
    void PlayToTheOutputs();

    Form m_form{this};
    QImage m_previewImage;
    QPixmap m_previewPixmap;
    QTimer m_pictureTimer;
    DrawScene m_drawScene{0, 0, 800, 8};
    QGraphicsPixmapItem *m_previewItem = nullptr;   // the scene's
    ElementList m_elements;
    // What the preview shows now; an unchanged line is not redrawn.
    LinePattern m_previewCells{};

    ListRows m_rows{*List, m_elements};
    ShowDocument m_doc{m_rows};
    EditedLine m_line{&m_drawScene, List, m_elements};
    ListHistory m_history{List, m_elements, m_line, m_doc};
    SerialOutput m_serial;
    // The machine's network outputs, as its settings have them.
    OutputSetup m_outputSetup;
    NetworkOutputs m_network{m_outputSetup};
    ShowEngine m_show{m_doc};
    ElementRowDelegate m_rowDelegate{List, &m_elements};
    ShowControls m_showControls{m_show, m_rows, m_line, ButtonShowList, LabelCurrent, &m_rowDelegate};
    SerialPanel m_serialPanel{this, ButtonConnect, ComboPort, ComboBaud, EditLightDelay, m_statusBar, m_serial};
    ListButtons m_list{List, m_elements, m_line, m_history, m_statusBar};
    ListDocument m_file{this, m_doc, *List, m_elements, m_statusBar, menuRecentLists};
    FileActions m_files{this, List, m_elements, m_list, m_history, m_file, m_doc, m_statusBar};
    FileDrop m_drop{this};
    // While a large file is read, the show and the projector stay in hand.
    LongWork m_longWork{this, {ButtonShowList, ButtonBlackout}, ButtonBlackout};
    SequenceEditing m_editing{this, List, m_elements, m_line, m_history, m_statusBar};
    HoldEditing m_holds{EditHold, List, m_elements, m_history, m_statusBar};
    EditMenu m_editMenu{this, *this, m_history, m_editing, m_holds};
    // How long the show is, always in view at the right of the status bar.
    QLabel *m_length = AddLengthLabel(m_statusBar);   // the status bar's
    TimelinePanel m_timeline{{Timeline, List, m_length, MusicView}, m_doc, m_elements, m_line, m_show, m_history,
                             m_holds};
    AnimationExport m_export{{this, m_statusBar, actionExportAnimation}, m_doc};
#ifdef LUMIPLEX_VIDEO
    VideoExport m_videoExport{{this, m_statusBar, actionExportVideo}, m_doc};
#endif
    IldaExport m_ildaExport{{this, m_statusBar, actionExportIlda}, m_doc};
    MusicPanel m_music{{this, m_statusBar, LabelMusic, EditOffset, RadioStepFPS, RadioStepBeats, ComboStepsPerBeat,
                        MusicView},
                       m_doc, m_show, m_history};
    LiveControls m_live{{ButtonLive, dockLive, PanelLive, List, m_statusBar}, m_doc, m_elements, m_show, m_history};
    // Esc darkens the projector from anywhere in the window; an open rename
    // editor, popup or dialog takes its Esc first.
    BlackoutKey m_blackoutKey{this, ButtonBlackout};
};
