// lumiplex-projector as a user runs it: started as its own process, announced
// in a private runtime folder, found by the real window's port mapping and
// played to through the real window.

#include "ListSupport.h"
#include "PtySupport.h"
#include "RealTime.h"

#include "projector/PortNames.h"
#include "base/Protocol.h"
#include "projector/SerialPort.h"

#include <QComboBox>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

using namespace lumiplex_test;

namespace {

// A plain event loop: QTest::qWait sleeps between its passes, which would
// slow the window's 10 ms timers.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool runUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        runFor(5);
    }
    return true;
}

class ProjectorProcess
{
public:
    ProjectorProcess(const QString &runtime, const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(LUMIPLEX_PROJECTOR), args);
    }
    ~ProjectorProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QString firstLine()
    {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
        }
        return QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    qint64 pid() const { return m_process.processId(); }
    bool stop(int sig = SIGTERM)
    {
        // An ended process has no id: kill(0) would signal our whole group.
        const qint64 pid = m_process.processId();
        if (pid <= 0)
            return false;
        ::kill(static_cast<pid_t>(pid), sig);
        return m_process.waitForFinished(10000) && m_process.exitStatus() == QProcess::NormalExit;
    }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

QJsonObject readReport(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString cellsWith(std::initializer_list<int> lit)
{
    QString cells(100, u'0');
    for (int c : lit)
        cells[c] = u'1';
    return cells;
}

// Row r lights cells r, 50 + r and 99 - r.
void makeRows(QWidget &window, int count)
{
    typeInto(window, "EditCount", QString::number(count));
    click(window, "ButtonNew");
    for (int row = 0; row < count; ++row) {
        clickRow(window, row);
        for (int cell : {row, 50 + row, 99 - row}) {
            sendMouse(strip(window), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, cellPoint(cell));
            sendMouse(strip(window), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, cellPoint(cell));
        }
    }
}

QString rowCells(int row)
{
    return cellsWith({row, 50 + row, 99 - row});
}

} // namespace

class VirtualProjectorTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;
    QString m_ptyPath;   // of the projector started last
    QString folder() const { return m_runtime.path() + QStringLiteral("/lumiplex"); }
    QString report() const { return m_runtime.path() + QStringLiteral("/report.json"); }

    // Starts a headless projector and checks that the window's port mapping
    // gives its COMn to its link (never to a real device). Returns "COMn".
    QString startProjector(ProjectorProcess &projector)
    {
        const QString first = projector.firstLine();
        static const QRegularExpression listening(QStringLiteral("^Listening on (/dev/pts/[0-9]+) as (COM[0-9]+)$"));
        const QRegularExpressionMatch m = listening.match(first);
        if (!m.hasMatch()) {
            qWarning("first line: %s", qPrintable(first));
            return QString();
        }
        const QString link = folder() + QStringLiteral("/projector-%1").arg(projector.pid());
        if (ResolvePortName(m.captured(2)) != link || QFileInfo(link).canonicalFilePath() != m.captured(1)) {
            qWarning("%s does not lead to %s", qPrintable(m.captured(2)), qPrintable(link));
            return QString();
        }
        m_ptyPath = m.captured(1);
        return m.captured(2);
    }

    // The real window with three rows, its port and speed picked by text.
    static std::unique_ptr<MainApp> windowOn(const QString &com, const QString &baud)
    {
        auto window = openWindow();
        if (!window)
            return nullptr;
        auto *port = widget<QComboBox>(*window, "ComboPort");
        auto *speed = widget<QComboBox>(*window, "ComboBaud");
        port->setCurrentIndex(port->findText(com));
        speed->setCurrentIndex(speed->findText(baud));
        makeRows(*window, 3);
        return window;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        // The window's port mapping must see the same folder as the projector.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }
    void cleanup() { QFile::remove(report()); }

    void singleShowThroughTheWindow()
    {
        ProjectorProcess projector(m_runtime.path(), {"--headless", "--report", report()});
        const QString com = startProjector(projector);
        QVERIFY(!com.isEmpty());
        if (com.mid(3).toInt() > 9)
            QSKIP("this machine has more serial ports than the port box offers");
        auto window = windowOn(com, QStringLiteral("38400"));
        QVERIFY(window);
        click(*window, "RadioSingle");
        typeInto(*window, "EditFPS", "30");

        QElapsedTimer connected;
        click(*window, "ButtonConnect");
        connected.start();
        QCOMPARE(widget<QAbstractButton>(*window, "ButtonConnect")->text(), QStringLiteral("Disconnect"));
        click(*window, "ButtonShowList");
        QVERIFY(runUntil([&] { return widget<QAbstractButton>(*window, "ButtonShowList")->text() == "Show List"; }, 3000));
        runFor(300);
        click(*window, "ButtonConnect");
        qint64 connectedMs = connected.elapsed();
        runFor(200);   // the projector sees the sender go

        // A second connection: one line sent with "Test selected".
        click(*window, "ButtonConnect");
        connected.restart();
        QCOMPARE(widget<QAbstractButton>(*window, "ButtonConnect")->text(), QStringLiteral("Disconnect"));
        clickRow(*window, 1);
        click(*window, "ButtonTestSelected");
        runFor(300);
        click(*window, "ButtonConnect");
        connectedMs += connected.elapsed();
        runFor(200);

        QVERIFY(projector.stop());
        QCOMPARE(projector.process().exitCode(), 0);
        const QJsonObject r = readReport(report());
        QCOMPARE(r.value("port").toString(), m_ptyPath);
        QCOMPARE(r.value("com").toString(), com);
        const QJsonArray frames = r.value("frames").toArray();
        QStringList cells;
        for (const QJsonValue &f : frames)
            cells << f.toObject().value("cells").toString();
        // Each Disconnect leaves the projector dark.
        QCOMPARE(cells, (QStringList{rowCells(0), rowCells(1), rowCells(2), cellsWith({}), rowCells(1), cellsWith({})}));
        // The show's three frames came one step apart (33 ms at 30 FPS).
        for (int i = 1; i < 3 && RealTimeRun(); ++i) {
            const double gap = frames[i].toObject().value("t_ms").toDouble() - frames[i - 1].toObject().value("t_ms").toDouble();
            QVERIFY2(gap > 15 && gap < 150, qPrintable(QString::number(gap)));
        }
        const QJsonObject line = r.value("line").toObject();
        QCOMPARE(line.value("baud").toInt(), 38400);
        QCOMPARE(line.value("data_bits").toInt(), 8);
        QCOMPARE(line.value("parity").toString(), QStringLiteral("N"));
        QCOMPARE(line.value("stop_bits").toInt(), 1);
        QCOMPARE(line.value("raw").toBool(), true);
        QCOMPARE(r.value("bad_bytes").toInt(), 0);
        QCOMPARE(r.value("malformed_frames").toInt(), 0);
        const double ticksPerSecond = r.value("ticks").toDouble() * 1000.0 / connectedMs;
        if (RealTimeRun())
            QVERIFY2(ticksPerSecond > 50 && ticksPerSecond < 110, qPrintable(QString::number(ticksPerSecond)));
        else
            QVERIFY(ticksPerSecond > 0);
    }

    // At 9600 baud a 100-FPS show (1700 bytes a second with the ticks) outruns
    // the line (960): the projector takes bytes at the line's rate, whole
    // frames of the show (the newest each time the line is free), then the
    // dark frame of Disconnect.
    void backpressureAt9600()
    {
        REAL_TIME_CHECK();
        ProjectorProcess projector(m_runtime.path(), {"--headless", "--baud", "9600", "--report", report()});
        const QString com = startProjector(projector);
        QVERIFY(!com.isEmpty());
        if (com.mid(3).toInt() > 9)
            QSKIP("this machine has more serial ports than the port box offers");
        auto window = windowOn(com, QStringLiteral("9600"));
        QVERIFY(window);
        typeInto(*window, "EditFPS", "100");
        click(*window, "ButtonConnect");
        click(*window, "ButtonShowList");
        runFor(2000);
        click(*window, "ButtonShowList");
        click(*window, "ButtonConnect");
        runFor(300);
        QVERIFY(projector.stop());

        const QJsonObject r = readReport(report());
        QCOMPARE(r.value("line").toObject().value("baud").toInt(), 9600);
        const double bytes = r.value("bytes").toDouble();
        const double spanMs = r.value("last_byte_ms").toDouble();
        const double lineBytes = 0.96 * spanMs;   // 960 bytes a second
        // No faster than the line (a FIFO's worth of slack at the start) ...
        QVERIFY2(bytes <= lineBytes + 16 + 2, qPrintable(QString("%1 bytes in %2 ms").arg(bytes).arg(spanMs)));
        // ... and the line was kept busy: the sender did outrun it.
        QVERIFY2(spanMs > 1500 && bytes >= 0.85 * lineBytes, qPrintable(QString("%1 bytes in %2 ms").arg(bytes).arg(spanMs)));
        // Whole frames of the list's rows only; rows whose time passed while
        // the line was busy are passed by, as the show keeps its schedule.
        const QJsonArray frames = r.value("frames").toArray();
        QVERIFY(frames.size() >= 20);
        for (int i = 0; i + 1 < frames.size(); ++i) {
            const QString cells = frames[i].toObject().value("cells").toString();
            QVERIFY2(cells == rowCells(0) || cells == rowCells(1) || cells == rowCells(2), qPrintable(cells));
        }
        QCOMPARE(frames.last().toObject().value("cells").toString(), cellsWith({}));
        QCOMPARE(r.value("bad_bytes").toInt(), 0);
        QCOMPARE(r.value("malformed_frames").toInt(), 0);
    }

    // STOP! and Blackout again and again in a show faster than the line:
    // the projector never gets a torn message, and ends dark.
    void stopsAndBlackoutsStayWhole()
    {
        ProjectorProcess projector(m_runtime.path(), {"--headless", "--baud", "9600", "--report", report()});
        const QString com = startProjector(projector);
        QVERIFY(!com.isEmpty());
        if (com.mid(3).toInt() > 9)
            QSKIP("this machine has more serial ports than the port box offers");
        auto window = windowOn(com, QStringLiteral("9600"));
        QVERIFY(window);
        typeInto(*window, "EditFPS", "200");
        click(*window, "ButtonConnect");
        for (const char *stop : {"ButtonShowList", "ButtonBlackout", "ButtonShowList", "ButtonBlackout",
                                 "ButtonShowList", "ButtonBlackout"}) {
            click(*window, "ButtonShowList");
            runFor(300);
            click(*window, stop);
            QCOMPARE(widget<QAbstractButton>(*window, "ButtonShowList")->text(), QStringLiteral("Show List"));
            runFor(100);
        }
        runFor(200);
        QVERIFY(projector.stop());
        const QJsonObject r = readReport(report());
        QCOMPARE(r.value("bad_bytes").toInt(), 0);
        QCOMPARE(r.value("malformed_frames").toInt(), 0);
        const QJsonArray frames = r.value("frames").toArray();
        QVERIFY(frames.size() >= 6);
        QCOMPARE(frames.last().toObject().value("cells").toString(), cellsWith({}));
    }

    // Whatever arrives, the projector decodes on and counts what was wrong;
    // a second sender is taken after the first went away.
    void survivesAnyStream()
    {
        ProjectorProcess projector(m_runtime.path(), {"--headless", "--no-pace", "--report", report()});
        QVERIFY(projector.firstLine().startsWith("Listening on "));
        const QString link = folder() + QStringLiteral("/projector-%1").arg(projector.pid());
        LinePattern lit{};
        lit[3] = lit[97] = 1;
        const LineFrame frame = PackLineFrame(lit);
        const QByteArray good(reinterpret_cast<const char *>(frame.data()), kLineFrameSize);
        {
            SerialPort port;
            QCOMPARE(port.Open(link, QStringLiteral("38400")), OpenResult::Opened);
            // 2 bad bytes, a frame with a wrong end byte (its 14 bytes bad), a frame, a tick.
            const QByteArray known = QByteArray("\x00\xff", 2) + QByteArray("\x11", 1) + QByteArray(14, '\0') + good + "dx";
            QVERIFY(port.Write(known.constData(), known.size()));
            runFor(200);
        }
        runFor(200);
        {
            SerialPort port;
            QCOMPARE(port.Open(link, QStringLiteral("38400")), OpenResult::Opened);
            QByteArray noise(64 * 1024, '\0');
            QRandomGenerator random(42);
            for (char &c : noise)
                c = static_cast<char>(random.bounded(256));
            // After the noise, 15 zero bytes leave no message open.
            noise += QByteArray(15, '\0') + good;
            QVERIFY(port.Write(noise.constData(), noise.size()));
            runFor(300);
        }
        runFor(200);
        LinePattern quick{};
        quick[7] = 1;
        const LineFrame brief = PackLineFrame(quick);
        {
            // A sender that writes and is gone before the projector looks
            // (a plain close, which leaves the bytes queued; Lumiplex's own
            // close drops what was not taken yet, as on a real port).
            const int fd = ::open(QFile::encodeName(link).constData(), O_WRONLY | O_NOCTTY);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, brief.data(), kLineFrameSize), ssize_t(kLineFrameSize));
            ::close(fd);
        }
        runFor(300);
        QVERIFY(projector.stop());
        const QJsonObject r = readReport(report());
        const QJsonArray frames = r.value("frames").toArray();
        QVERIFY(frames.size() >= 3);
        QCOMPARE(frames.first().toObject().value("cells").toString(), cellsWith({3, 97}));
        QCOMPARE(frames[frames.size() - 2].toObject().value("cells").toString(), cellsWith({3, 97}));
        QCOMPARE(frames.last().toObject().value("cells").toString(), cellsWith({7}));
        QVERIFY(r.value("bad_bytes").toInt() > 16);
        QVERIFY(r.value("malformed_frames").toInt() >= 1);
        QCOMPARE(r.value("bytes").toInt(), 2 + 15 + 15 + 2 + 64 * 1024 + 15 + 15 + 15);
    }

    // When ports come and go the projector says which COMn it is now.
    void comNumberFollowsThePorts()
    {
        ProjectorProcess older(m_runtime.path(), {"--headless"});
        const QString olderCom = startProjector(older);
        QVERIFY(!olderCom.isEmpty());
        ProjectorProcess newer(m_runtime.path(), {"--headless"});
        const QString newerCom = startProjector(newer);
        QCOMPARE(newerCom, QStringLiteral("COM%1").arg(olderCom.mid(3).toInt() + 1));
        QVERIFY(newer.firstLine().startsWith("Announced as "));
        QVERIFY(older.stop());
        QCOMPARE(newer.firstLine(), QStringLiteral("Now %1").arg(olderCom));
        QCOMPARE(ResolvePortName(olderCom), folder() + QStringLiteral("/projector-%1").arg(newer.pid()));
    }

    // With a device given it listens there, as set up by itself, and
    // announces nothing. (A pty's slave stands in for the device.)
    void listensOnADevice()
    {
        Pty line;
        ProjectorProcess projector(m_runtime.path(), {"--headless", "--report", report(), line.path()});
        QCOMPARE(projector.firstLine(), QStringLiteral("Listening on %1, which is not among the COM ports").arg(line.path()));
        LinePattern lit{};
        lit[42] = 1;
        const LineFrame frame = PackLineFrame(lit);
        runFor(100);
        QVERIFY(line.send(QByteArray("dx") + QByteArray(reinterpret_cast<const char *>(frame.data()), kLineFrameSize)));
        runFor(300);
        QVERIFY(projector.stop());
        const QJsonObject r = readReport(report());
        QCOMPARE(r.value("port").toString(), line.path());
        QCOMPARE(r.value("ticks").toInt(), 1);
        const QJsonArray frames = r.value("frames").toArray();
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames[0].toObject().value("cells").toString(), cellsWith({42}));
        QCOMPARE(r.value("line").toObject().value("raw").toBool(), true);
        QCOMPARE(QDir(folder()).entryList({"projector-*"}, QDir::System), QStringList());
    }

    void refusesAFolderOpenToOthers()
    {
        QTemporaryDir runtime;
        const QByteArray open = QFile::encodeName(runtime.filePath("lumiplex"));
        QCOMPARE(mkdir(open.constData(), 0700), 0);
        QCOMPARE(chmod(open.constData(), 0777), 0);
        ProjectorProcess projector(runtime.path(), {"--headless"});
        QVERIFY(projector.process().waitForFinished(10000));
        QCOMPARE(projector.process().exitCode(), 2);
        const QString said = QString::fromLocal8Bit(projector.process().readAllStandardError());
        QVERIFY2(said.contains("is open to other users (mode 0777)") && said.contains("chmod 700"), qPrintable(said));
        QCOMPARE(projector.process().readAllStandardOutput(), QByteArray());
        QCOMPARE(QDir(runtime.filePath("lumiplex")).entryList(QDir::System | QDir::NoDotAndDotDot), QStringList());
    }

    // Without a display (a login over ssh, CI) it still answers on the
    // command line and says what is wrong with it.
    void answersWithoutADisplay_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << "--help" << 0 << "Usage: " << "";
        QTest::newRow("--version") << "--version" << 0 << "lumiplex-projector " LUMIPLEX_VERSION "\n" << "";
        QTest::newRow("-v") << "-v" << 0 << "lumiplex-projector " LUMIPLEX_VERSION "\n" << "";
        QTest::newRow("unknown option") << "--bright" << 1 << "" << "lumiplex-projector: Unknown option 'bright'.";
    }
    void answersWithoutADisplay()
    {
        QFETCH(QString, argument);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcess projector;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        projector.setProcessEnvironment(env);
        projector.start(QStringLiteral(LUMIPLEX_PROJECTOR), {argument});
        QVERIFY(projector.waitForFinished(10000));
        QCOMPARE(projector.exitStatus(), QProcess::NormalExit);
        QCOMPARE(projector.exitCode(), exitCode);
        const QString said = QString::fromLocal8Bit(projector.readAllStandardOutput());
        const QString complained = QString::fromLocal8Bit(projector.readAllStandardError());
        QVERIFY2(out.isEmpty() ? said.isEmpty() : said.startsWith(out), qPrintable(said));
        QVERIFY2(err.isEmpty() ? complained.isEmpty() : complained.startsWith(err), qPrintable(complained));
        QCOMPARE(QDir(folder()).entryList({"projector-*"}, QDir::System), QStringList());
    }

    void linkGoesOnEveryExit_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("--seconds ran out") << 0;
    }
    void linkGoesOnEveryExit()
    {
        QFETCH(int, signal);
        QStringList args{"--headless"};
        if (signal == 0)
            args << "--seconds" << "1";
        ProjectorProcess projector(m_runtime.path(), args);
        QVERIFY(!startProjector(projector).isEmpty());
        const QString link = folder() + QStringLiteral("/projector-%1").arg(projector.pid());
        QVERIFY(QFileInfo(link).isSymLink());
        if (signal != 0)
            ::kill(static_cast<pid_t>(projector.pid()), signal);
        QVERIFY(projector.process().waitForFinished(10000));
        QCOMPARE(projector.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(projector.process().exitCode(), 0);
        QVERIFY(!QFileInfo(link).isSymLink());
    }
};

QTEST_MAIN(VirtualProjectorTest)
#include "tst_virtualprojector.moc"
