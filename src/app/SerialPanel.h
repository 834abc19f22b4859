#pragma once

#include <QObject>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QWidget;
class SerialOutput;

// The serial interface group: Connect and Disconnect with their button and
// boxes, the projector's light delay (kept in the settings for each port,
// in use as soon as it is typed, also during a show), and what the status
// bar says about the link to the projector.
class SerialPanel : public QObject
{
public:
    SerialPanel(QWidget *window, QPushButton *connectButton, QComboBox *portBox, QComboBox *baudBox,
                QLineEdit *lightDelay, QStatusBar *statusBar, SerialOutput &output);

    // "Connect" or "Disconnect", as the button reads. Disconnect first
    // darkens the projector.
    void ConnectOrDisconnect();

private:
    void ShowOpen();
    void ShowClosed();
    void Say(const QString &text);
    // The light delay kept for the port picked, in the field and in use.
    void ShowLightDelay();

    QWidget *m_window;
    QPushButton *m_connectButton;
    QComboBox *m_portBox;
    QComboBox *m_baudBox;
    QLineEdit *m_lightDelay;
    QStatusBar *m_statusBar;
    SerialOutput &m_output;
    QString m_noteShown;   // the capacity note as last shown
};
