// MIDI in through a JACK server of the test's own (dummy backend, private
// name): a JACK client of the test's sends notes and a clock, as a
// controller or a drum machine would, into RtMidi's JACK input; what comes
// out are MidiIn's signals on the window's thread.

#include "JackServer.h"
#include "live/MidiClockTempo.h"
#include "live/MidiIn.h"

#include <QSignalSpy>
#include <QTest>

using namespace lumiplex_test;

class MidiInTest : public QObject
{
    Q_OBJECT

private:
    JackServer m_server;
    JackMidiSender m_sender;
    QString m_id;

    void send(std::initializer_list<unsigned char> bytes)
    {
        QByteArray message;
        for (unsigned char b : bytes)
            message.append(char(b));
        m_sender.Send(message);
    }

private slots:
    void initTestCase()
    {
        QString error;
        // Cycles of 5.3 ms: room to spare for a busy machine running tests
        // side by side (a cycle missed would take its messages with it).
        QVERIFY2(m_server.Start(&error, 256), qPrintable(error));
        QVERIFY2(m_sender.Open(QStringLiteral("pads"), &error), qPrintable(error));
        m_id = QStringLiteral("JACK:") + m_sender.PortName();
    }

    // The sender is among the inputs, by system and name; the box's own
    // input port never is.
    void inputsListTheSender()
    {
        MidiIn in(MidiIn::Systems::JackOnly);
        QList<MidiInput> inputs = in.Inputs();
        QCOMPARE(inputs.size(), 1);
        QCOMPARE(inputs.front().id, QStringLiteral("JACK:pads:out"));
        QCOMPARE(inputs.front().name, QStringLiteral("pads:out (JACK)"));
        QString error;
        QVERIFY2(in.Open(m_id, &error), qPrintable(error));
        QCOMPARE(in.Inputs().size(), 1);
        QCOMPARE(in.OpenId(), m_id);
    }

    // Note On fires, Note Off and Note On of velocity 0 let go; other
    // messages are passed over; all on this thread, in order.
    void notesArrive()
    {
        MidiIn in(MidiIn::Systems::JackOnly);
        QString error;
        QVERIFY2(in.Open(m_id, &error), qPrintable(error));
        QStringList heard;
        QThread *mine = QThread::currentThread();
        bool wrongThread = false;
        connect(&in, &MidiIn::NoteOn, this, [&](int channel, int note, int velocity) {
            wrongThread |= QThread::currentThread() != mine;
            heard << QStringLiteral("on %1 %2 %3").arg(channel).arg(note).arg(velocity);
        });
        connect(&in, &MidiIn::NoteOff, this, [&](int channel, int note) {
            wrongThread |= QThread::currentThread() != mine;
            heard << QStringLiteral("off %1 %2").arg(channel).arg(note);
        });
        send({0x92, 36, 100});
        send({0xB0, 7, 127});   // a fader: not a note
        send({0x92, 36, 0});
        send({0x9F, 127, 1});
        send({0x8F, 127, 64});
        QTRY_COMPARE(heard.size(), 4);
        QCOMPARE(heard, (QStringList{"on 2 36 100", "off 2 36", "on 15 127 1", "off 15 127"}));
        QVERIFY(!wrongThread);
    }

    // After two beats of a clock the tempo is the sender's within 0.1 BPM;
    // Start, Stop and Continue come through as such.
    void clockTempo_data()
    {
        QTest::addColumn<double>("bpm");
        QTest::addRow("120") << 120.0;
        QTest::addRow("127.3") << 127.3;
        QTest::addRow("86") << 86.0;
    }

    void clockTempo()
    {
        QFETCH(double, bpm);
        MidiIn in(MidiIn::Systems::JackOnly);
        QString error;
        QVERIFY2(in.Open(m_id, &error), qPrintable(error));
        MidiClockTempo tempo;
        int pulses = 0;
        QStringList transport;
        connect(&in, &MidiIn::Clock, this, [&](qint64 us) {
            tempo.Pulse(us);
            ++pulses;
        });
        connect(&in, &MidiIn::Start, this, [&] {
            tempo.Start();
            transport << "start";
        });
        connect(&in, &MidiIn::Stop, this, [&] { transport << "stop"; });
        connect(&in, &MidiIn::Continue, this, [&] { transport << "continue"; });
        send({0xFA});
        QTRY_COMPARE(transport, QStringList{"start"});
        // Two beats and the first pulse of the third.
        m_sender.StartClock(bpm, 49);
        QTRY_VERIFY_WITH_TIMEOUT(m_sender.ClockDone(), 10000);
        QTRY_COMPARE(pulses, 49);
        QVERIFY2(std::abs(tempo.Bpm() - bpm) <= 0.1,
                 qPrintable(QStringLiteral("%1 BPM for a clock of %2").arg(tempo.Bpm()).arg(bpm)));
        QCOMPARE(tempo.Beat(), 2.0);
        send({0xFC});
        send({0xFB});
        QTRY_COMPARE(transport, (QStringList{"start", "stop", "continue"}));
    }

    // An input that is not there, or of a system not read, does not open
    // and says why; once closed, nothing more comes.
    void openAndClose()
    {
        MidiIn in(MidiIn::Systems::JackOnly);
        QString error;
        QVERIFY(!in.Open(QStringLiteral("JACK:nobody:out"), &error));
        QCOMPARE(error, QStringLiteral("the MIDI input \"nobody:out\" is not there"));
        QVERIFY(!in.IsOpen());
        // The tests never open the machine's sequencer.
        QVERIFY(!in.Open(QStringLiteral("ALSA:Midi Through:Midi Through Port-0 14:0"), &error));
        QCOMPARE(error, QStringLiteral("this program reads no MIDI input of the kind "
                                       "\"ALSA:Midi Through:Midi Through Port-0 14:0\""));

        QVERIFY2(in.Open(m_id, &error), qPrintable(error));
        QSignalSpy notes(&in, &MidiIn::NoteOn);
        send({0x90, 60, 90});
        QTRY_COMPARE(notes.size(), 1);
        in.Close();
        QVERIFY(!in.IsOpen());
        const std::size_t sent = m_sender.SentUs().size();
        send({0x90, 61, 90});
        QTRY_COMPARE(m_sender.SentUs().size(), sent + 1);
        // Two cycles more: whatever was on its way has come by now.
        QTest::qWait(20);
        QCOMPARE(notes.size(), 1);
    }
};

QTEST_GUILESS_MAIN(MidiInTest)
#include "tst_midiin.moc"
