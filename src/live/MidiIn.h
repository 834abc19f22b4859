#pragma once

#include "MidiMessage.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class RtMidiIn;

// A MIDI input of the machine, read with RtMidi: the ALSA sequencer's
// ports on a Linux desktop, a JACK server's MIDI outputs where one runs,
// Windows' own MIDI inputs on Windows.
struct MidiInput
{
    // What the input is kept and opened by: the system and the port's name
    // ("ALSA:nanoPAD2:nanoPAD2 MIDI 1 24:0", "JACK:a2j:nanoPAD2 [24] (capture): nanoPAD2 MIDI 1").
    QString id;
    // What the user is shown: the port's name and, on Linux, the system.
    QString name;
};

// Reads one input at a time. RtMidi calls back on a thread of its own; the
// messages are handed to the thread this object lives on (the window's)
// and come out there as signals, in the order they arrived.
class MidiIn : public QObject
{
    Q_OBJECT

public:
    // Which systems are asked for inputs. Tests use JACK alone, on a server
    // of their own, and never open the machine's sequencer.
    enum class Systems { All, JackOnly };

    explicit MidiIn(Systems systems = Systems::All, QObject *parent = nullptr);
    ~MidiIn() override;

    // The inputs there are now (asked afresh each time), by system and name.
    QList<MidiInput> Inputs() const;

    // Opens the input of that id, closing the one open before. False with
    // the reason when it is not there or does not open.
    bool Open(const QString &id, QString *error);
    void Close();
    bool IsOpen() const { return !m_openId.isEmpty(); }
    QString OpenId() const { return m_openId; }

    // The steady clock the times below are on, in microseconds.
    static std::int64_t NowUs();

signals:
    void NoteOn(int channel, int note, int velocity);
    void NoteOff(int channel, int note);
    // A clock pulse at `us`: the input's own time of it (frame-exact on
    // JACK), on the steady clock of NowUs.
    void Clock(qint64 us);
    void Start();
    void Continue();
    void Stop();
    // Any message handed over, with the time it reached this program (on
    // NowUs' clock), before its own signal.
    void Received(const MidiMessage &message, qint64 arrivedUs);

private:
    struct Arrival
    {
        MidiMessage message;
        std::int64_t arrivedUs;
        std::int64_t midiUs;
        unsigned generation;
    };

    static void OnMessage(double deltaSeconds, std::vector<unsigned char> *bytes, void *self);
    void Take(double deltaSeconds, const std::vector<unsigned char> &bytes);
    Q_INVOKABLE void Deliver();

    Systems m_systems;
    std::unique_ptr<RtMidiIn> m_in;
    QString m_openId;

    // Shared with RtMidi's thread.
    std::mutex m_mutex;
    std::vector<Arrival> m_pending;
    unsigned m_generation = 0;
    bool m_haveTime = false;
    double m_midiUs = 0;
};

Q_DECLARE_METATYPE(MidiMessage)
