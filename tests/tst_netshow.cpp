// The window's shows on a network output as well as the projector: an LED
// strip controller stood in for by a UDP socket of the test's own on
// loopback, the output set up as the settings keep it.

#include "ListSupport.h"
#include "ManualClock.h"
#include "UdpSupport.h"

#include <QDialogButtonBox>
#include <QLineEdit>

using namespace lumiplex_test;

namespace {

// The lit dots of a DDP packet's 100 RGB dots (any channel above 0 counts),
// or -1 for a packet that is no DDP frame.
QList<int> litDots(const QByteArray &packet)
{
    if (packet.size() != 10 + 300)
        return {-1};
    QList<int> lit;
    for (int dot = 0; dot < 100; ++dot)
        if (packet[10 + 3 * dot] || packet[11 + 3 * dot] || packet[12 + 3 * dot])
            lit << dot;
    return lit;
}

} // namespace

class NetShowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainApp> openWith(const LoopbackUdp &strip)
    {
        return openWindow({{"NetworkOutputs/Outputs/size", 1},
                           {"NetworkOutputs/Outputs/1/address", QStringLiteral("ddp://127.0.0.1:%1").arg(strip.port())},
                           {"NetworkOutputs/Outputs/1/color", "#00ff00"},
                           {"NetworkOutputs/Outputs/1/on", true}});
    }

    // Three rows: row r lights dot 10 r.
    void threeRows(MainApp &window)
    {
        typeInto(window, "EditCount", "3");
        click(window, "ButtonNew");
        for (int r = 0; r < 3; ++r)
            (*window.Elements().Find(elementList(window)->item(r))->pattern)[std::size_t(10 * r)] = 1;
    }

private slots:
    void initTestCase() { isolateUserFiles(); }

    // Each step's frame reaches the strip as the projector would have it,
    // in the strip's colour; Blackout darkens it at once.
    void showAndBlackoutOnTheStrip()
    {
        LoopbackUdp strip;
        QVERIFY(strip.valid());
        auto window = openWith(strip);
        QVERIFY(window);
        ManualClocks clocks;
        window->SetShowClocks(&clocks);
        threeRows(*window);
        typeInto(*window, "EditFPS", "10");
        click(*window, "ButtonShowList");
        for (int r = 0; r < 3; ++r) {
            clocks.Latest().Run(100'000);
            const QByteArray packet = strip.receive();
            QCOMPARE(litDots(packet), QList<int>{10 * r});
            QCOMPARE(quint8(packet[10 + 30 * r]), quint8(0x00));   // green: 00 ff 00
            QCOMPARE(quint8(packet[11 + 30 * r]), quint8(0xff));
        }
        click(*window, "ButtonBlackout");
        QCOMPARE(litDots(strip.receive()), QList<int>());
        QCOMPARE(widget<QPushButton>(*window, "ButtonShowList")->text(), QStringLiteral("Show List"));
        // STOP! darkens the strip too (it would show the last frame on and on).
        while (!strip.receive(100).isEmpty()) {
        }
        click(*window, "ButtonShowList");
        clocks.Latest().Run(100'000);
        QCOMPARE(litDots(strip.receive()), QList<int>{0});
        click(*window, "ButtonShowList");
        QCOMPARE(litDots(strip.receive()), QList<int>());
    }

    // "Test selected" goes to the strip with no projector connected.
    void testSelectedWithoutTheProjector()
    {
        LoopbackUdp strip;
        auto window = openWith(strip);
        QVERIFY(window);
        threeRows(*window);
        elementList(*window)->setCurrentRow(1);
        click(*window, "ButtonTestSelected");
        QCOMPARE(litDots(strip.receive()), QList<int>{10});
        QCOMPARE(widget<QLabel>(*window, "LabelCurrent")->text(), QStringLiteral("Element1"));
    }

    // An output added in "Outputs…" gets the frames from then on, and the
    // dialog opens from the serial interface group's button too.
    void outputAddedInTheDialog()
    {
        LoopbackUdp strip;
        auto window = openWindow();
        QVERIFY(window);
        threeRows(*window);
        auto add = std::make_unique<ModalAnswer>([&](QWidget *modal) {
            QTest::mouseClick(widget<QPushButton>(*modal, "ButtonAddOutput"), Qt::LeftButton);
            auto *editor = QTest::qWaitFor([&] { return modal->findChild<QLineEdit *>("EditOutputAddress"); }, 2000)
                ? modal->findChild<QLineEdit *>("EditOutputAddress")
                : nullptr;
            QVERIFY(editor);
            editor->selectAll();
            QTest::keyClicks(editor, QStringLiteral("ddp://127.0.0.1:%1").arg(strip.port()));
            QTest::keyClick(editor, Qt::Key_Return);
            QTest::qWait(50);
            modal->close();
        });
        click(*window, "ButtonOutputs");
        QVERIFY(add->answered());
        elementList(*window)->setCurrentRow(2);
        click(*window, "ButtonTestSelected");
        QCOMPARE(litDots(strip.receive()), QList<int>{20});
    }
};

QTEST_MAIN(NetShowTest)
#include "tst_netshow.moc"
