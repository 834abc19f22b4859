#pragma once

#include "ui_MainApp.h"

#include "UnsavedChanges.h"

#include "elements/Element.h"
#include "elements/LaserListFile.h"
#include "projector/LinkWatch.h"
#include "projector/PortLookup.h"
#include "projector/SerialPort.h"
#include "projector/ShowSchedule.h"

#include <QGraphicsPixmapItem>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QTimer>

class DrawScene;

// The main window: owns every piece of the program's state and receives each
// user action and timer tick in one of its slots.
class MainApp : public QMainWindow, public Ui_MainApp
{
    Q_OBJECT

public:
    explicit MainApp(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~MainApp() override;

    // Looks serial ports up under these folders instead of /dev and /sys
    // (tests use a made-up device tree).
    void SetDeviceRoots(const QString &devRoot, const QString &sysRoot);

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

private:
    // The one form of message the program shows.
    void ShowMessage(const QString &title, const QString &text);
    void DrawPreviewCell(int cell, unsigned char value);
    void UpdatePreviewItem();
    int SendLineFrame(const LinePattern *pattern);
    // Runs a file dialog; true with the single chosen file in *file.
    // Reports a wrong number of files itself.
    bool RunFileDialog(bool save, const QString &filter, const QString &failTitle,
                       const QString &failText, QString *file);
    // Throws the list away; the scene points at none.
    void DropList();
    // Puts the items of m_elements into the list, in order, no row current.
    void ShowElements();
    // "Save list"; true when a file was written.
    bool SaveList();
    // Points the scene at this element's line, or at none.
    void PointSceneAt(Element *element);
    // Back to the highlighted row's line, or none, as after a show.
    void PointSceneAtCurrentRow();
    // Repaints the row of this element, whose line has changed.
    void RepaintRow(const Element *element);
    void SetUpKeyboard();
    // The connect button and the port and speed boxes for an open or a
    // closed port.
    void ShowPortOpen();
    void ShowPortClosed();
    // After a write: closes the port when its device went away.
    void CheckLinkLoss();
    void ReconnectLink(const QString &path);
    // Warns when the running show needs more than the line carries.
    void NoteLinkCapacity();

    QGraphicsPixmapItem *m_previewItem = nullptr;
    QPixmap m_previewPixmap;
    QImage *m_previewImage = nullptr;
    QTimer m_pictureTimer;
    DrawScene *m_drawScene = nullptr;
    ElementList m_elements;
    int m_newCount = 1;
    int m_nameCounter = 0;
    SerialPort m_serialPort;
    QTimer m_showTimer;
    int m_showIndex = 0;
    // When the show's steps are due; m_showTimer waits for the next one.
    ShowSchedule m_showSchedule;

    // The element whose line the scene points at, or null.
    Element *m_sceneElement = nullptr;
    // What the preview shows now; an unchanged line is not redrawn.
    LinePattern m_previewCells{};
    UnsavedChanges m_unsaved;
    PortLookup m_ports;
    // The port as connected, for the status bar and for connecting again.
    LinkTarget m_link;
    LinkWatch m_linkWatch;
};
