// Live play through the real window: "Live", a pad set from the selected
// rows by its context menu, fired by its key, by a MIDI note (from a JACK
// client of the test's own, on a JACK server of its own with the dummy
// backend) and by a MIDI clock's Start; the frames at the far end of the
// projector's line; Esc and STOP! ending live play at once; the tempo from
// a MIDI clock and from a second Link peer (in a network of the test's own).

#include "ListSupport.h"
#include "ManualClock.h"
#include "PtySupport.h"
#ifndef _WIN32
#include "JackServer.h"
#include "PrivateNetwork.h"
#endif

#include "live/LinkSession.h"
#include "live/LivePanel.h"

#include <QAbstractItemView>

#include <cmath>
#include <QCheckBox>
#include <QComboBox>

using namespace lumiplex_test;

namespace {

QString frameOf(int cell)
{
    QByteArray data(13, '\0');
    data[cell / 8] = char(1u << (cell % 8));
    return QStringLiteral("F") + QString::fromLatin1(data.toHex());
}

const QString kDark = QStringLiteral("F") + QString(26, u'0');

// What a pad shows, line by line.
QString padShows(QWidget &window, const char *pad)
{
    return widget<PadButton>(window, pad)->Lines().join(u'|');
}

} // namespace

class LiveShowTest : public QObject
{
    Q_OBJECT

public:
    LiveShowTest(bool isolated, QString why) : m_isolated(isolated), m_why(std::move(why)) {}

private:
    bool m_isolated;
    QString m_why;
    std::unique_ptr<MainApp> m_window;
    std::unique_ptr<Pty> m_pty;
    ManualClocks m_clocks;

    // Rows Element0..3, row r lighting cell r; pad 1 set from rows 1 and 2.
    void setUp(const QString &mode = QStringLiteral("Once"))
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", "4");
        click(window, "ButtonNew");
        QListWidget *list = elementList(window);
        for (int r = 0; r < 4; ++r)
            (*window.Elements().Find(list->item(r))->pattern)[std::size_t(r)] = 1;
        click(window, "ButtonLive");
        QVERIFY(window.findChild<QWidget *>("dockLive")->isVisible());
        list->clearSelection();
        list->item(1)->setSelected(true);
        list->item(2)->setSelected(true);
        QVERIFY(chooseMenuEntry(widget<QWidget>(window, "Pad1"), QStringLiteral("Set from selected rows")));
        QVERIFY(chooseMenuEntry(widget<QWidget>(window, "Pad1"), mode));
        QCOMPARE(padShows(window, "Pad1"), mode == QStringLiteral("Once") ? QStringLiteral("1|Element1|2 rows")
                                                                          : "1 · " + mode + "|Element1|2 rows");
        typeInto(window, "EditFPS", "10");
        click(window, "ButtonConnect");
        m_pty->readFor(30);
        window.activateWindow();
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
    }

    QStringList frames(int ms = 60) { return framesOnly(m_pty->readFor(ms)); }

private slots:
    void init()
    {
        m_window = openWindow();
        QVERIFY(m_window);
        m_pty = std::make_unique<Pty>();
        widget<QComboBox>(*m_window, "ComboPort")->setItemText(7, m_pty->path());
        m_window->SetShowClocks(&m_clocks);
    }
    void cleanup()
    {
        m_window.reset();
        m_pty.reset();
    }

    // Key 1 with the list focused fires pad 1: a live show, its rows at
    // once and at the next step, then dark; Undo takes the pad's cue back.
    void keyFiresItsPad()
    {
        setUp();
        MainApp &window = *m_window;
        QTest::keyClick(elementList(window), Qt::Key_1);
        QCOMPARE(widget<QPushButton>(window, "ButtonShowList")->text(), QStringLiteral("STOP!"));
        QCOMPARE(frames(), QStringList{frameOf(1)});
        m_clocks.Latest().Run(100'000);
        QCOMPARE(frames(), QStringList{frameOf(2)});
        m_clocks.Latest().Run(100'000);
        QCOMPARE(frames(), QStringList{kDark});
        QCOMPARE(widget<QLabel>(window, "LabelCurrent")->text(), QStringLiteral("none"));
        click(window, "ButtonShowList");   // STOP!
        QCOMPARE(widget<QPushButton>(window, "ButtonShowList")->text(), QStringLiteral("Show List"));
        click(window, "ButtonUndo");       // the mode
        click(window, "ButtonUndo");       // the rows
        QCOMPARE(padShows(window, "Pad1"), QStringLiteral("1|empty"));
    }

    // Quantized to the beat of the live tempo (150 BPM: a beat every 400 ms
    // from the show's start), a pad fired at 120 ms reaches the projector
    // by 400 ms (its line time early), not before; the list plays until then.
    void quantizedToTheBeatAtTheFarEnd()
    {
        setUp(QStringLiteral("Loop"));
        MainApp &window = *m_window;
        auto *quantize = widget<QComboBox>(window, "ComboQuantize");
        quantize->setFocus();
        while (quantize->currentText() != QStringLiteral("Beat") && quantize->currentIndex() < quantize->count() - 1)
            QTest::keyClick(quantize, Qt::Key_Down);
        QCOMPARE(quantize->currentText(), QStringLiteral("Beat"));
        typeInto(window, "EditBpm", "150");
        QTest::keyClick(widget<QLineEdit>(window, "EditBpm"), Qt::Key_Return);
        typeInto(window, "EditFPS", "20");   // steps every 50 ms
        elementList(window)->setFocus();
        click(window, "ButtonShowList");
        ManualClock &clock = m_clocks.Latest();
        QStringList seen;
        for (int step = 0; step < 2; ++step) {
            clock.Run(50'000);
            seen += frames();
        }
        QCOMPARE(seen, (QStringList{frameOf(0), frameOf(1)}));
        clock.Run(20'000);   // 120 ms
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_1);
        seen.clear();
        for (std::int64_t at = 150'000; at < 400'000 - FrameLeadUs(); at += 50'000) {
            clock.Run(std::min<std::int64_t>(at, 400'000 - FrameLeadUs() - 1) - clock.NowUs());
            seen += frames();
        }
        // The list at 150 to 350 ms, its row 3 due at 400 ms not sent.
        QCOMPARE(seen, (QStringList{frameOf(2), frameOf(3), frameOf(0), frameOf(1), frameOf(2)}));
        clock.Run(400'000 - clock.NowUs());
        QCOMPARE(frames(), QStringList{frameOf(1)});   // the cue, on the beat
        click(window, "ButtonShowList");
    }

    // Typing into a field types; Esc during live play goes dark at once
    // and ends it.
    void fieldsKeepTheirKeysAndEscEndsLivePlay()
    {
        setUp(QStringLiteral("Loop"));
        MainApp &window = *m_window;
        auto *fps = widget<QLineEdit>(window, "EditFPS");
        fps->setFocus();
        QTest::keyClick(fps, Qt::Key_1);
        QCOMPARE(fps->text(), QStringLiteral("101"));
        QCOMPARE(widget<QPushButton>(window, "ButtonShowList")->text(), QStringLiteral("Show List"));
        typeInto(window, "EditFPS", "10");
        elementList(window)->setFocus();
        QTest::keyClick(elementList(window), Qt::Key_1);
        QStringList seen = frames();
        for (int step = 0; step < 3; ++step) {   // 1, 2, 1, 2, a step at a time
            m_clocks.Latest().Run(100'000);
            seen += frames();
        }
        QCOMPARE(seen, (QStringList{frameOf(1), frameOf(2), frameOf(1), frameOf(2)}));
        QTest::keyClick(elementList(window), Qt::Key_Escape);
        QCOMPARE(frames(), QStringList{kDark});
        QCOMPARE(widget<QPushButton>(window, "ButtonShowList")->text(), QStringLiteral("Show List"));
        m_clocks.Latest().Run(300'000);
        QVERIFY(frames().isEmpty());
    }

#ifndef _WIN32
    // A MIDI note learned by pad 1 fires it; the note let go of a pad held
    // goes dark at once. A MIDI clock sets the live tempo.
    void midiNotesAndClock()
    {
        JackServer server;
        QString error;
        QVERIFY2(server.Start(&error, 256), qPrintable(error));
        JackMidiSender sender;
        QVERIFY2(sender.Open(QStringLiteral("pads"), &error), qPrintable(error));
        setUp(QStringLiteral("While held"));
        MainApp &window = *m_window;
        auto *midiIn = widget<QComboBox>(window, "ComboMidiIn");
        // Chosen from the box's list, which is looked up as it opens.
        midiIn->showPopup();
        const int index = midiIn->findData(QStringLiteral("JACK:pads:out"));
        QVERIFY(index > 0);
        QAbstractItemView *inputs = midiIn->view();
        QTest::mouseClick(inputs->viewport(), Qt::LeftButton, {},
                          inputs->visualRect(inputs->model()->index(index, 0)).center());
        QTRY_COMPARE(midiIn->currentIndex(), index);
        QVERIFY(chooseMenuEntry(widget<QWidget>(window, "Pad1"), QStringLiteral("Learn MIDI note")));
        sender.Send(QByteArray("\x90\x24\x64", 3));   // note on, channel 1, C1
        QTRY_VERIFY(window.statusBar()->currentMessage().startsWith(QStringLiteral("Pad 1 fires on")));
        QCOMPARE(widget<QPushButton>(window, "ButtonShowList")->text(), QStringLiteral("Show List"));
        sender.Send(QByteArray("\x80\x24\x00", 3));   // its note off: learning fired nothing
        QTest::qWait(50);
        sender.Send(QByteArray("\x90\x24\x64", 3));
        QTRY_COMPARE(widget<QPushButton>(window, "ButtonShowList")->text(), QStringLiteral("STOP!"));
        QCOMPARE(frames(), QStringList{frameOf(1)});
        sender.Send(QByteArray("\x90\x24\x00", 3));   // velocity 0: let go
        QTRY_COMPARE(widget<QLabel>(window, "LabelCurrent")->text(), QStringLiteral("none"));
        QCOMPARE(frames(), QStringList{kDark});
        click(window, "ButtonShowList");

        widget<QCheckBox>(window, "CheckMidiClock")->click();
        sender.StartClock(97.5, 24 * 3);
        QTRY_VERIFY_WITH_TIMEOUT(sender.ClockDone(), 10000);
        QTest::qWait(50);
        const double bpm = widget<QLineEdit>(window, "EditBpm")->text().toDouble();
        QVERIFY2(std::abs(bpm - 97.5) <= 0.1, qPrintable(QString::number(bpm)));
    }

    // In a Link session with a second peer, the live tempo is the session's.
    void linkTempo()
    {
        if (!m_isolated)
            QSKIP(qPrintable(m_why));
        setUp();
        MainApp &window = *m_window;
        LinkSession peer(133);
        peer.SetEnabled(true);
        widget<QCheckBox>(window, "CheckLink")->click();
        QTRY_VERIFY_WITH_TIMEOUT(peer.Peers() == 1, 10000);
        // The session's tempo is the live tempo, whoever sets it.
        peer.SetTempo(141.5);
        QTRY_COMPARE_WITH_TIMEOUT(widget<QLineEdit>(window, "EditBpm")->text(), QStringLiteral("141.50"), 5000);
        typeInto(window, "EditBpm", "90");
        QTest::keyClick(widget<QLineEdit>(window, "EditBpm"), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(peer.Tempo() - 90.0) < 0.01, 5000);
    }

    // In a Link session, quantized to the beat, the first pad (no show
    // running) waits for the session's next beat too, as every pad after it.
    void firstPadOnTheLinkBeat()
    {
        if (!m_isolated)
            QSKIP(qPrintable(m_why));
        setUp();
        MainApp &window = *m_window;
        LinkSession peer(120);
        peer.SetEnabled(true);
        widget<QCheckBox>(window, "CheckLink")->click();
        QTRY_VERIFY_WITH_TIMEOUT(peer.Peers() == 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(widget<QLineEdit>(window, "EditBpm")->text(), QStringLiteral("120.00"), 5000);
        auto *quantize = widget<QComboBox>(window, "ComboQuantize");
        quantize->setCurrentText(QStringLiteral("Beat"));
        emit quantize->activated(quantize->currentIndex());
        window.activateWindow();
        elementList(window)->setFocus();
        QTRY_VERIFY(elementList(window)->hasFocus());

        // Where the session is in its beat as the key goes down: the pad's
        // row is due that much before the next whole beat (500 ms a beat).
        // (Not just before a beat, where the row would be due at once.)
        double beat = peer.BeatAt(peer.NowUs(), 4);
        while (beat - std::floor(beat) > 0.9) {
            QTest::qWait(20);
            beat = peer.BeatAt(peer.NowUs(), 4);
        }
        QTest::keyClick(elementList(window), Qt::Key_1);
        const auto waitUs = std::int64_t((std::ceil(beat) - beat) * 500'000);
        QCOMPARE(widget<QPushButton>(window, "ButtonShowList")->text(), QStringLiteral("STOP!"));
        ManualClock &clock = m_clocks.Latest();
        clock.Run(std::max<std::int64_t>(waitUs - FrameLeadUs() - 1'000, 0));
        QVERIFY(!frames().contains(frameOf(1)));
        clock.Run(2'000 + FrameLeadUs());
        QCOMPARE(frames(), QStringList{frameOf(1)});
        click(window, "ButtonShowList");
    }
#endif
};

int main(int argc, char **argv)
{
    QString why = QStringLiteral("Link's peers are kept to a network of the test's own on Linux only");
    bool isolated = false;
#ifndef _WIN32
    isolated = EnterPrivateNetwork(&why);
#endif
    QApplication app(argc, argv);
    LiveShowTest test(isolated, why);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_liveshow.moc"
