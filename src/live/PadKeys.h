#pragma once

#include <QObject>

class QWidget;

// While live play has the keyboard: keys 1 to 8 fire pads 1 to 8, and
// A S D F G H J K pads 9 to 16 (the home row, under the fingers).

// The pad a key fires, 0 to kPadCount - 1, or -1 for a key that fires none
// (with Ctrl, Alt or Meta held it is a shortcut, not a pad).
int PadForKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The key that fires a pad, as its label says it ("1", "A").
QString KeyOfPad(int pad);

// Whether keys typed with `focus` focused go to the pads: not while the
// user types into a text field (a name being edited, a number box, an
// editable box).
bool KeysGoToPads(const QWidget *focus);

// Turns the pads' keys into presses and releases wherever the keyboard is
// in the application, while it is on. Installed on the application; it
// takes only the pads' keys, so Esc, STOP! and Blackout keep working as
// they do, and a key held down fires once (its repeats are swallowed).
class PadKeyFilter : public QObject
{
    Q_OBJECT

public:
    explicit PadKeyFilter(QObject *parent = nullptr);

    void SetOn(bool on);
    bool IsOn() const { return m_on; }

signals:
    void PadPressed(int pad);
    void PadReleased(int pad);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_on = false;
    // Pads whose key is down: let go when live play ends, or the key's
    // release would go astray.
    quint32 m_held = 0;
};
