#pragma once

#include <QObject>
#include <QString>

class QComboBox;
class QPushButton;
class QStatusBar;
class QWidget;
class SerialOutput;

// The serial interface group: Connect and Disconnect with their button and
// boxes, and what the status bar says about the link to the projector.
class SerialPanel : public QObject
{
public:
    SerialPanel(QWidget *window, QPushButton *connectButton, QComboBox *portBox, QComboBox *baudBox,
                QStatusBar *statusBar, SerialOutput &output);

    // "Connect" or "Disconnect", as the button reads. Disconnect first
    // darkens the projector.
    void ConnectOrDisconnect();

private:
    void ShowOpen();
    void ShowClosed();
    void Say(const QString &text);

    QWidget *m_window;
    QPushButton *m_connectButton;
    QComboBox *m_portBox;
    QComboBox *m_baudBox;
    QStatusBar *m_statusBar;
    SerialOutput &m_output;
    QString m_noteShown;   // the capacity note as last shown
};
