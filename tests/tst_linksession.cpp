// An Ableton Link session with a second peer in the test process, in a
// network of the test's own (loopback alone: no packet leaves the
// machine). The peer sets the tempo and the beat's phase; the session
// follows, and what it sets the peer follows.

#include "PrivateNetwork.h"
#include "live/LinkSession.h"
#include "live/Quantizer.h"

#include <ableton/Link.hpp>

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace lumiplex_test;

namespace {

// How far a beat value is from the nearest whole multiple of `every`.
double OffGrid(double beat, double every)
{
    const double rest = std::fmod(beat, every);
    const double r = rest < 0 ? rest + every : rest;
    return std::min(r, every - r);
}

// Link carries a tempo as microseconds a beat: it comes back within a
// thousandth of a BPM.
bool Near(double bpm, double expected)
{
    return std::abs(bpm - expected) < 1e-3;
}

void SetPeerTempo(ableton::Link &peer, double bpm)
{
    auto state = peer.captureAppSessionState();
    state.setTempo(bpm, peer.clock().micros());
    peer.commitAppSessionState(state);
}

} // namespace

class LinkSessionTest : public QObject
{
    Q_OBJECT

public:
    LinkSessionTest(bool isolated, QString why) : m_isolated(isolated), m_why(std::move(why)) {}

private:
    bool m_isolated;
    QString m_why;

private slots:
    void init()
    {
        if (!m_isolated)
            QSKIP(qPrintable(m_why + QStringLiteral(" (Link would multicast onto the machine's network)")));
        QCOMPARE(NetworkInterfaces(), QStringList{"lo"});
    }

    // The session meets the peer and takes its tempo; the signals come on
    // this thread.
    void followsThePeersTempo()
    {
        LinkSession session(120);
        QSignalSpy peers(&session, &LinkSession::PeersChanged);
        QSignalSpy tempo(&session, &LinkSession::TempoChanged);
        ableton::Link peer(100);
        peer.enable(true);
        session.SetEnabled(true);
        QVERIFY(session.IsEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(session.Peers(), 1, 15000);
        QTRY_VERIFY(!peers.isEmpty());
        QCOMPARE(peers.last().at(0).toInt(), 1);

        SetPeerTempo(peer, 133.5);
        QTRY_VERIFY_WITH_TIMEOUT(Near(session.Tempo(), 133.5), 5000);
        QTRY_VERIFY(!tempo.isEmpty() && Near(tempo.last().at(0).toDouble(), 133.5));

        session.SetEnabled(false);
        QTRY_COMPARE(session.Peers(), 0);
        SetPeerTempo(peer, 90);
        QTest::qWait(300);
        QVERIFY(Near(session.Tempo(), 133.5));
    }

    // The peer puts beat 0 of a bar of four at a moment of its choosing:
    // the session's beats and bars fall where the peer's do, and a pad
    // quantized to the bar starts on the peer's bar.
    void followsThePeersPhase()
    {
        LinkSession session(120);
        ableton::Link peer(97);
        peer.enable(true);
        session.SetEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(session.Peers(), 1, 15000);
        const auto at = peer.clock().micros() + std::chrono::milliseconds(130);
        auto state = peer.captureAppSessionState();
        state.forceBeatAtTime(0, at, 4);
        peer.commitAppSessionState(state);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::abs(session.PhaseAt(at.count(), 4) - peer.captureAppSessionState().phaseAtTime(at, 4)) < 1e-3
                || std::abs(session.PhaseAt(at.count(), 4) - peer.captureAppSessionState().phaseAtTime(at, 4)) > 4 - 1e-3,
            5000);
        QVERIFY2(OffGrid(session.BeatAt(at.count(), 4), 4) < 1e-3, qPrintable(QString::number(session.BeatAt(at.count(), 4))));
        // Whose tempo the session took on meeting is Link's choice; the
        // two agree.
        const double bpm = peer.captureAppSessionState().tempo();
        QVERIFY(Near(session.Tempo(), bpm));

        const std::int64_t now = session.NowUs();
        QCOMPARE(now / 1000, std::int64_t(peer.clock().micros().count() / 1000));
        for (Quantize q : {Quantize::Beat, Quantize::Bar}) {
            const double every = q == Quantize::Bar ? 4 : 1;
            const std::int64_t start = QuantizedStartUs(q, now, session.Grid(now, 4), {}, 4);
            QVERIFY(start >= now && start <= now + std::int64_t(every * 60e6 / bpm) + 1);
            const double peerBeat = peer.captureAppSessionState().beatAtTime(std::chrono::microseconds(start), 4);
            QVERIFY2(OffGrid(peerBeat, every) < 1e-4, qPrintable(QStringLiteral("the peer is at beat %1").arg(peerBeat)));
        }
        QCOMPARE(session.TimeAtBeat(session.BeatAt(now, 4), 4), now);
    }

    // A tap sets the session's tempo: the peer follows.
    void setsTheSessionsTempo()
    {
        LinkSession session(120);
        ableton::Link peer(100);
        peer.enable(true);
        session.SetEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(session.Peers(), 1, 15000);
        session.SetTempo(141.25);
        QCOMPARE(session.Tempo(), 141.25);
        QTRY_VERIFY_WITH_TIMEOUT(Near(peer.captureAppSessionState().tempo(), 141.25), 5000);
    }
};

int main(int argc, char *argv[])
{
    QString why;
    const bool isolated = EnterPrivateNetwork(&why);
    QCoreApplication app(argc, argv);
    LinkSessionTest test(isolated, why);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_linksession.moc"
