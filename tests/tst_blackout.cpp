// Going dark and stopping, as the projector sees it: STOP!, Blackout and Esc
// at a rate the line cannot carry, Disconnect and quitting with the port
// open, and Esc from wherever the keyboard is. The far end is a
// pseudo-terminal read no faster than the line carries; every byte that
// arrives must belong to a whole message.

#include "ListSupport.h"
#include "PtySupport.h"

#include "projector/LinkQueue.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QWindow>

using namespace lumiplex_test;

namespace {

// The test's marks in the stream. The rows below light all cells but one,
// so no byte of theirs (nor of a dark frame or a tick) is 0xEE.
const QByteArray kMark("\xEE\xEE");

QString frameOf(const QByteArray &data)
{
    return QStringLiteral("F") + QString::fromLatin1(data.toHex());
}

// Every cell lit but `dark`.
QString litFrameBut(int dark)
{
    QByteArray data(12, '\xff');
    data += '\x0f';
    data[dark / 8] = char(uchar(data[dark / 8]) & ~(1u << (dark % 8)));
    return frameOf(data);
}

const QString kDarkFrame = frameOf(QByteArray(13, '\0'));

QString caption(QWidget &window, const char *button)
{
    return widget<QAbstractButton>(window, button)->text();
}

// A plain event loop: QTest::qWait sleeps between its passes, which would
// hold the show's timer to about 100 steps a second.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// A key as the window system delivers it: to an open popup, a widget that
// grabbed the keyboard, or the focus widget of the window.
void press(QWidget &window, Qt::Key key)
{
    QWidget *popup = QApplication::activePopupWidget();
    QTest::keyClick((popup ? popup : &window)->windowHandle(), key);
}

QList<QByteArray> splitAtMarks(const QByteArray &wire)
{
    QList<QByteArray> parts;
    qsizetype from = 0;
    for (qsizetype at = wire.indexOf(kMark); at >= 0; at = wire.indexOf(kMark, from)) {
        parts << wire.mid(from, at - from);
        from = at + kMark.size();
    }
    parts << wire.mid(from);
    return parts;
}

// What is wrong in a piece of the stream: bad bytes, malformed or cut messages.
QStringList faults(const QByteArray &piece)
{
    return messages(piece).filter(QRegularExpression(QStringLiteral("^\\?")));
}

} // namespace

class BlackoutTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_window = openWindow();
        QVERIFY(m_window);
        m_pty = std::make_unique<Pty>();
        widget<QComboBox>(*m_window, "ComboPort")->setItemText(7, m_pty->path());
    }
    void cleanup()
    {
        BoxRecorder discard(m_window.get());   // a window closed by a test may ask
        m_window.reset();
        m_pty.reset();
    }

    // A show faster than the line, stopped again and again: the far end gets
    // whole messages only. After STOP! at most what was on its way follows;
    // after Blackout and Esc that and then the dark frame.
    void wholeMessagesAtLineSpeed_data()
    {
        QTest::addColumn<QString>("baud");
        QTest::addColumn<QString>("fps");
        QTest::newRow("9600 baud, 500 FPS") << "9600" << "500";
        QTest::newRow("115200 baud, 1000 FPS") << "115200" << "1000";
    }
    void wholeMessagesAtLineSpeed()
    {
        QFETCH(QString, baud);
        QFETCH(QString, fps);
        MainApp &window = *m_window;
        const QStringList rows = makeLitRows(10);
        typeInto(window, "EditFPS", fps);
        pickBaud(baud);
        click(window, "ButtonConnect");
        LineSpeedReader far(*m_pty, baud.toUInt());
        const qsizetype mostAfterStop = LineBudget(baud.toUInt()).Bytes() / kLineFrameSize + 1;
        const QStringList actions{"STOP!", "Blackout", "Esc", "STOP!", "Esc", "Blackout"};
        for (const QString &action : actions) {
            QVERIFY(m_pty->mark(kMark));
            click(window, "ButtonShowList");
            runFor(400);
            QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("STOP!"));
            if (action == "STOP!")
                click(window, "ButtonShowList");
            else if (action == "Blackout")
                click(window, "ButtonBlackout");
            else
                press(window, Qt::Key_Escape);
            QVERIFY(m_pty->mark(kMark));
            QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("Show List"));
            if (action != "STOP!")
                QCOMPARE(widget<QLabel>(window, "LabelCurrent")->text(), QStringLiteral("none"));
            runFor(150);
        }
        // The line could not carry the show: the status bar says so, and what
        // it skipped (said twice a second at most). At 9600 baud the line
        // carries an eighth of the show; at 115200 a busy machine may send
        // no more than the line carries, and skip nothing.
        const QString skipped = baud == QLatin1String("9600") ? QStringLiteral("; \\d+ frames? skipped")
                                                              : QStringLiteral("(; \\d+ frames? skipped)?");
        const QRegularExpression capacityNote(QStringLiteral("^At %1 baud the link carries at most \\d+ frames per second; "
                                                             "this show sends %2%3$").arg(baud, fps, skipped));
        QTRY_VERIFY2_WITH_TIMEOUT(capacityNote.match(window.statusBar()->currentMessage()).hasMatch(),
                                  qPrintable(window.statusBar()->currentMessage()), 3000);
        QVERIFY(m_pty->mark(kMark));
        click(window, "ButtonConnect");   // the ticks end

        const QList<QByteArray> parts = splitAtMarks(far.settle());
        QCOMPARE(parts.size(), 2 + 2 * actions.size());
        for (int i = 0; i < parts.size(); ++i)
            QVERIFY2(faults(parts[i]).isEmpty(), qPrintable(QStringLiteral("piece %1: %2").arg(i).arg(faults(parts[i]).join(' '))));
        for (int i = 0; i < actions.size(); ++i) {
            // The mark went on the line when the action was done: the dark
            // frame it sent may have gone before it.
            QStringList shown = framesOnly(parts[1 + 2 * i]);
            QStringList after = framesOnly(parts[2 + 2 * i]);
            const QString what = QStringLiteral("%1 (%2): %3 | %4")
                                     .arg(actions[i]).arg(i).arg(shown.mid(shown.size() - 3).join(' '), after.join(' '));
            if (actions[i] != "STOP!") {
                QStringList &dark = after.isEmpty() ? shown : after;
                QVERIFY2(!dark.isEmpty() && dark.takeLast() == kDarkFrame, qPrintable(what));
            }
            QVERIFY2(!shown.isEmpty(), qPrintable(what));
            for (const QString &frame : shown)
                QVERIFY2(rows.contains(frame), qPrintable(what));
            // After it nothing but what the system held (the link lets it
            // hold a few frames at most) and the message being handed over.
            QVERIFY2(after.size() <= mostAfterStop, qPrintable(what));
            for (const QString &frame : after)
                QVERIFY2(rows.contains(frame), qPrintable(what));
        }
    }

    // Letting go of the port leaves the projector dark: the last thing on
    // the line is a whole dark frame, also in the middle of a show.
    void darkBeforeLettingGo_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Disconnect") << "disconnect";
        QTest::newRow("quitting") << "quit";
    }
    void darkBeforeLettingGo()
    {
        QFETCH(QString, how);
        MainApp &window = *m_window;
        const QStringList rows = makeLitRows(3);
        typeInto(window, "EditFPS", "200");
        pickBaud("9600");
        click(window, "ButtonConnect");
        LineSpeedReader far(*m_pty, 9600);
        click(window, "ButtonShowList");
        runFor(300);
        if (how == "disconnect") {
            click(window, "ButtonConnect");
            QCOMPARE(caption(window, "ButtonConnect"), QStringLiteral("Connect"));
        } else {
            BoxRecorder boxes(&window);   // "unsaved changes": Discard
            window.close();
            m_window.reset();
        }
        const QStringList got = messages(far.settle());
        QVERIFY2(!got.isEmpty() && got.last() == kDarkFrame, qPrintable(got.mid(got.size() - 5).join(' ')));
        QCOMPARE(got.filter(QRegularExpression(QStringLiteral("^\\?"))), QStringList());
        QVERIFY(got.count(kDarkFrame) == 1);
        QVERIFY(rows.contains(got.at(got.size() - 2)) || got.at(got.size() - 2) == QLatin1String("dx"));
    }

    // Esc stops the show and darkens the projector wherever the keyboard is.
    // (The port boxes are locked while connected: there the show runs dry.)
    void escapeFromAnywhere_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("connected");
        QTest::newRow("menu bar, after a menu closed with Esc") << "menu bar" << true;
        QTest::newRow("window background clicked") << "background" << true;
        QTest::newRow("Baudrate box") << "ComboBaud" << false;
        QTest::newRow("list") << "List" << true;
        QTest::newRow("New button") << "ButtonNew" << true;
        QTest::newRow("FPS field") << "EditFPS" << true;
        QTest::newRow("strip") << "LaserLine" << true;
    }
    void escapeFromAnywhere()
    {
        QFETCH(QString, where);
        QFETCH(bool, connected);
        MainApp &window = *m_window;
        const QStringList rows = makeLitRows(2);
        if (connected)
            click(window, "ButtonConnect");
        for (int round = 0; round < 2; ++round) {
            startShow();
            if (where == "menu bar") {
                QMenu *menu = openMenu(QStringLiteral("Bearbeiten"));
                QVERIFY(menu);
                press(window, Qt::Key_Escape);
                QTRY_VERIFY(!menu->isVisible());
                QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("STOP!"));   // it only closed the menu
            } else if (where == "background") {
                QWidget *background = nullptr;
                const QPoint at = backgroundPoint(&background);
                QVERIFY(background);
                QTest::mouseClick(background, Qt::LeftButton, Qt::NoModifier, at);
            } else {
                QWidget *target = window.findChild<QWidget *>(where);
                QVERIFY(target);
                target->setFocus(Qt::TabFocusReason);
                QCOMPARE(QApplication::focusWidget(), target);
            }
            m_pty->drain();
            press(window, Qt::Key_Escape);
            QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("Show List"));
            QCOMPARE(widget<QLabel>(window, "LabelCurrent")->text(), QStringLiteral("none"));
            const QStringList frames = framesOnly(m_pty->readFor(60));
            if (connected)
                QVERIFY2(!frames.isEmpty() && frames.last() == kDarkFrame && frames.size() <= 3,
                         qPrintable(frames.join(' ') + " / " + caption(window, "ButtonConnect") + " / "
                                    + window.statusBar()->currentMessage()));
            else
                QCOMPARE(frames, QStringList());
        }
    }

    // What is open takes its own Esc first and the show goes on; the next
    // Esc stops it.
    void escapeClosesWhatIsOpenFirst_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("menu") << "menu";
        QTest::newRow("Baudrate list") << "combo";
        QTest::newRow("About box") << "dialog";
    }
    void escapeClosesWhatIsOpenFirst()
    {
        QFETCH(QString, what);
        MainApp &window = *m_window;
        makeLitRows(2);
        startShow();
        if (what == "menu") {
            QMenu *menu = openMenu(QStringLiteral("Hilfe"));
            QVERIFY(menu);
            press(window, Qt::Key_Escape);
            QTRY_VERIFY(!menu->isVisible());
        } else if (what == "combo") {
            auto *box = widget<QComboBox>(window, "ComboBaud");
            box->setFocus(Qt::TabFocusReason);
            box->showPopup();
            QTRY_VERIFY(box->view()->isVisible());
            press(window, Qt::Key_Escape);
            QTRY_VERIFY(!box->view()->isVisible());
            QCOMPARE(box->currentText(), QStringLiteral("38400"));
        } else {
            bool closed = false;
            ModalAnswer escape([&](QWidget *box) {
                QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
                closed = !box->isVisible();
            });
            window.findChild<QAction *>("actionueber")->trigger();
            QVERIFY(escape.answered() && closed);
        }
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("STOP!"));
        press(window, Qt::Key_Escape);
        QCOMPARE(caption(window, "ButtonShowList"), QStringLiteral("Show List"));
    }

private:
    // `count` rows, row r lit in every cell but r; their frames.
    QStringList makeLitRows(int count)
    {
        MainApp &window = *m_window;
        typeInto(window, "EditCount", QString::number(count));
        click(window, "ButtonNew");
        QStringList frames;
        for (int row = 0; row < count; ++row) {
            clickRow(window, row);
            click(window, "ButtonFill");
            sendMouse(strip(window), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, cellPoint(row));
            sendMouse(strip(window), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, cellPoint(row));
            frames << litFrameBut(row);
        }
        return frames;
    }
    void pickBaud(const QString &baud)
    {
        auto *box = widget<QComboBox>(*m_window, "ComboBaud");
        box->setCurrentIndex(box->findText(baud));
    }
    // A show of lit lines, slow enough that a step rarely meets the key.
    void startShow()
    {
        typeInto(*m_window, "EditFPS", "10");
        click(*m_window, "ButtonShowList");
        QCOMPARE(caption(*m_window, "ButtonShowList"), QStringLiteral("STOP!"));
        runFor(150);
    }
    // Opens a menu of the menu bar with the mouse.
    QMenu *openMenu(const QString &title)
    {
        QMenuBar *bar = m_window->menuBar();
        for (QAction *action : bar->actions()) {
            if (action->menu() && action->text().remove(u'&') == title) {
                QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(action).center());
                if (QTest::qWaitFor([action] { return action->menu()->isVisible(); }, 2000))
                    return action->menu();
            }
        }
        return nullptr;
    }
    // A point of the window where nothing but a group box or the window
    // itself lies, in the coordinates of `*at`, which it sets.
    QPoint backgroundPoint(QWidget **at)
    {
        QWidget *central = m_window->centralWidget();
        for (int y = 2; y < central->height(); y += 3) {
            for (int x = 2; x < central->width(); x += 3) {
                QWidget *child = central->childAt(x, y);
                if (!child || qobject_cast<QGroupBox *>(child)) {
                    *at = child ? child : central;
                    return (*at)->mapFrom(central, QPoint(x, y));
                }
            }
        }
        *at = nullptr;
        return {};
    }

    std::unique_ptr<MainApp> m_window;
    std::unique_ptr<Pty> m_pty;
};

QTEST_MAIN(BlackoutTest)
#include "tst_blackout.moc"
