// The Live panel driven as a user drives it: pads showing their cues,
// their context menu chosen with the mouse, pads pressed and let go, the
// tempo boxes typed into, the box of MIDI inputs opened; and the pads' keys
// wherever the keyboard is in a window.

#include "TestSupport.h"
#include "elements/Element.h"
#include "live/LivePanel.h"
#include "live/PadKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace lumiplex_test;

Q_DECLARE_METATYPE(CueMode)

namespace {

// A window as the program's: the list with its elements, a name field, the panel.
struct Window
{
    QWidget top;
    QListWidget *list = new QListWidget(&top);
    QLineEdit *name = new QLineEdit(&top);
    LivePanel *panel = new LivePanel(&top);
    ElementList elements;

    Window()
    {
        auto *layout = new QVBoxLayout(&top);
        layout->addWidget(list);
        layout->addWidget(name);
        layout->addWidget(panel);
        list->setObjectName("List");
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        top.resize(640, 720);
    }

    // A row named `text` whose cells from `from` to `to` are lit.
    QListWidgetItem *addRow(const QString &text, int from, int to)
    {
        std::unique_ptr<Element> element = CreateElement();
        for (int cell = from; cell <= to; ++cell)
            (*element->pattern)[std::size_t(cell)] = 1;
        element->item->setText(text);
        QListWidgetItem *item = element->item;
        list->addItem(item);
        elements.Append(std::move(element));
        return item;
    }

    void show()
    {
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
    }
};

// The open popup menu, once it is there.
QMenu *openMenu()
{
    QMenu *menu = nullptr;
    (void)QTest::qWaitFor([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    });
    return menu;
}

QStringList entries(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

QAction *entry(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// A right-click as the system gives it: the button, then the context menu
// event it brings.
void rightClick(QWidget *target, QPoint at)
{
    QTest::mouseClick(target, Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
}

// The pad's pixels as the user sees them.
QImage padImage(PadButton *pad)
{
    return pad->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb cellPixel(PadButton *pad, const QImage &image, int cell)
{
    const QRect strip = pad->LineRect();
    const int x = strip.left() + (cell * strip.width() + strip.width() / 2) / kCellCount;
    const qreal ratio = image.devicePixelRatio();
    return image.pixel(int(x * ratio), int((strip.top() + strip.height() / 2) * ratio)) & 0xFFFFFF;
}

} // namespace

class LivePanelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { isolateUserFiles(); }

    // Sixteen pads in a 4 x 4 grid, named for the tests and keyed 1 to 8,
    // A to K; the controls with their texts.
    void layout()
    {
        Window w;
        w.show();
        for (int pad = 0; pad < kPadCount; ++pad) {
            auto *button = w.top.findChild<PadButton *>(QStringLiteral("Pad%1").arg(pad + 1));
            QVERIFY(button);
            QCOMPARE(button->Lines(), (QStringList{KeyOfPad(pad), "empty"}));
            // Row by row, four to a row.
            const PadButton *first = w.panel->PadAt(pad / 4 * 4);
            QCOMPARE(button->y(), first->y());
            QCOMPARE(button->x() > first->x(), pad % 4 != 0);
        }
        QCOMPARE(KeyOfPad(8), QStringLiteral("A"));
        auto *quantize = widget<QComboBox>(w.top, "ComboQuantize");
        QStringList items;
        for (int i = 0; i < quantize->count(); ++i)
            items << quantize->itemText(i);
        QCOMPARE(items, (QStringList{"Off", "Step", "Beat", "Bar"}));
        QCOMPARE(widget<QLineEdit>(w.top, "EditBeatsPerBar")->text(), QStringLiteral("4"));
        QCOMPARE(widget<QLineEdit>(w.top, "EditBpm")->text(), QStringLiteral("120.00"));
        QCOMPARE(widget<QComboBox>(w.top, "ComboMidiIn")->currentText(), QStringLiteral("None"));
        QCOMPARE(widget<QCheckBox>(w.top, "CheckMidiClock")->text(), QStringLiteral("MIDI clock"));
        QCOMPARE(widget<QCheckBox>(w.top, "CheckLink")->text(), QStringLiteral("Link"));
    }

    // A pad shows its cue's first row's line (red and white, as the strip
    // draws it), its name and how many rows it plays; and its mode and note.
    void padsShowTheirCues()
    {
        Window w;
        QListWidgetItem *a = w.addRow("Fan", 0, 49);
        w.addRow("Bar", 90, 99);
        QListWidgetItem *c = w.addRow("Dots", 50, 99);
        PadBank pads;
        pads.SetPad(0, Cue{{c, a}, CueMode::Once, {}});
        pads.SetPad(15, Cue{{c}, CueMode::Loop, MidiNote{9, 36}});
        pads.SetPad(4, Cue{{}, CueMode::WhileHeld, {}});
        for (int pad = 0; pad < kPadCount; ++pad)
            w.panel->SetPadFace(pad, FaceOfPad(pads, pad, *w.list, w.elements));
        w.show();

        PadButton *first = w.panel->PadAt(0);
        // The first row in the list's order: "Fan".
        QCOMPARE(first->Lines(), (QStringList{"1", "Fan", "2 rows"}));
        QImage image = padImage(first);
        QCOMPARE(cellPixel(first, image, 0), QRgb(0xFF0000));
        QCOMPARE(cellPixel(first, image, 49), QRgb(0xFF0000));
        QCOMPARE(cellPixel(first, image, 50), QRgb(0xFFFFFF));
        QCOMPARE(cellPixel(first, image, 99), QRgb(0xFFFFFF));

        PadButton *last = w.panel->PadAt(15);
        QCOMPARE(last->Lines(), (QStringList{"K · Loop", "Dots", "1 row", "Note 36, ch. 10"}));
        image = padImage(last);
        QCOMPARE(cellPixel(last, image, 10), QRgb(0xFFFFFF));
        QCOMPARE(cellPixel(last, image, 60), QRgb(0xFF0000));

        // An empty pad says so and draws no line.
        PadButton *empty = w.panel->PadAt(4);
        QCOMPARE(empty->Lines(), (QStringList{"5 · While held", "empty"}));
        image = padImage(empty);
        for (int cell : {0, 50, 99})
            QVERIFY(cellPixel(empty, image, cell) != QRgb(0xFF0000));

        // The first row moves down: the pad shows the new first, "Dots".
        w.list->insertItem(2, w.list->takeItem(0));
        w.panel->SetPadFace(0, FaceOfPad(pads, 0, *w.list, w.elements));
        QCOMPARE(first->Lines(), (QStringList{"1", "Dots", "2 rows"}));
        QCOMPARE(cellPixel(first, padImage(first), 0), QRgb(0xFFFFFF));

        // Waiting for a note to learn, and playing.
        w.panel->SetLearningPad(2);
        QCOMPARE(w.panel->PadAt(2)->Lines(), (QStringList{"3", "empty", "Play a note…"}));
        w.panel->SetPlayingPad(0);
        QVERIFY(first->IsPlaying());
        QVERIFY(!last->IsPlaying());
    }

    void padMenu_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("request");
        QTest::addRow("set") << "Set from selected rows" << "set 5";
        QTest::addRow("once") << "Once" << "mode 5 0";
        QTest::addRow("loop") << "Loop" << "mode 5 1";
        QTest::addRow("while held") << "While held" << "mode 5 2";
        QTest::addRow("learn") << "Learn MIDI note" << "learn 5";
        QTest::addRow("clear") << "Clear pad" << "clear 5";
    }

    // A right-click on a pad opens its menu, with exactly these entries and
    // its mode checked; a click on an entry asks for that, once.
    void padMenu()
    {
        QFETCH(QString, choice);
        QFETCH(QString, request);
        Window w;
        QListWidgetItem *row = w.addRow("Fan", 0, 9);
        PadBank pads;
        pads.SetPad(5, Cue{{row}, CueMode::Loop, {}});
        w.panel->SetPadFace(5, FaceOfPad(pads, 5, *w.list, w.elements));
        w.show();
        QStringList asked;
        connect(w.panel, &LivePanel::SetFromSelectionRequested, this, [&](int pad) { asked << QString("set %1").arg(pad); });
        connect(w.panel, &LivePanel::ModeRequested, this,
                [&](int pad, CueMode mode) { asked << QString("mode %1 %2").arg(pad).arg(int(mode)); });
        connect(w.panel, &LivePanel::LearnRequested, this, [&](int pad) { asked << QString("learn %1").arg(pad); });
        connect(w.panel, &LivePanel::ClearRequested, this, [&](int pad) { asked << QString("clear %1").arg(pad); });
        QSignalSpy pressed(w.panel, &LivePanel::PadPressed);

        rightClick(w.panel->PadAt(5), QPoint(20, 20));
        QMenu *menu = openMenu();
        QVERIFY(menu);
        QCOMPARE(entries(menu), (QStringList{"Set from selected rows", "---", "Once", "Loop", "While held", "---",
                                             "Learn MIDI note", "Clear pad"}));
        QVERIFY(entry(menu, "Loop")->isChecked());
        QVERIFY(!entry(menu, "Once")->isChecked());
        QVERIFY(entry(menu, "Clear pad")->isEnabled());
        QAction *action = entry(menu, choice);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QTRY_VERIFY(!menu->isVisible() || QApplication::activePopupWidget() == nullptr);
        QCOMPARE(asked, QStringList{request});
        // A right-click fires nothing.
        QCOMPARE(pressed.size(), 0);
    }

    // An empty pad's menu: Once checked, nothing to clear.
    void emptyPadMenu()
    {
        Window w;
        w.show();
        rightClick(w.panel->PadAt(0), QPoint(10, 10));
        QMenu *menu = openMenu();
        QVERIFY(menu);
        QVERIFY(entry(menu, "Once")->isChecked());
        QVERIFY(!entry(menu, "Clear pad")->isEnabled());
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }

    // A pad fires when pressed and lets go when released (a "While held"
    // pad plays in between).
    void padsPressAndRelease()
    {
        Window w;
        w.show();
        QStringList heard;
        connect(w.panel, &LivePanel::PadPressed, this, [&](int pad) { heard << QString("down %1").arg(pad); });
        connect(w.panel, &LivePanel::PadReleased, this, [&](int pad) { heard << QString("up %1").arg(pad); });
        QTest::mousePress(w.panel->PadAt(2), Qt::LeftButton);
        QCOMPARE(heard, QStringList{"down 2"});
        QTest::mouseRelease(w.panel->PadAt(2), Qt::LeftButton);
        QTest::mouseClick(w.panel->PadAt(13), Qt::LeftButton);
        QCOMPARE(heard, (QStringList{"down 2", "up 2", "down 13", "up 13"}));
        // The keyboard stays with the list.
        w.list->setFocus();
        QTest::mouseClick(w.panel->PadAt(1), Qt::LeftButton);
        QVERIFY(w.list->hasFocus());
    }

    // The tempo boxes take what is typed and finished with Enter; what is
    // not a tempo or a count of beats gives way to the value in force.
    void tempoBoxes()
    {
        Window w;
        w.show();
        QSignalSpy quantize(w.panel, &LivePanel::QuantizeChanged);
        QSignalSpy beats(w.panel, &LivePanel::BeatsPerBarChanged);
        QSignalSpy bpm(w.panel, &LivePanel::BpmEdited);

        auto *combo = widget<QComboBox>(w.top, "ComboQuantize");
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_End);
        QCOMPARE(quantize.size(), 1);
        QCOMPARE(quantize.at(0).at(0).value<Quantize>(), Quantize::Bar);
        QCOMPARE(w.panel->QuantizeChoice(), Quantize::Bar);

        auto *bar = widget<QLineEdit>(w.top, "EditBeatsPerBar");
        bar->setFocus();
        bar->selectAll();
        QTest::keyClicks(bar, "3");
        QTest::keyClick(bar, Qt::Key_Return);
        QCOMPARE(beats.size(), 1);
        QCOMPARE(beats.at(0).at(0).toInt(), 3);
        QCOMPARE(w.panel->BeatsPerBar(), 3);
        bar->selectAll();
        QTest::keyClick(bar, Qt::Key_Delete);
        w.list->setFocus();
        QCOMPARE(bar->text(), QStringLiteral("3"));
        QCOMPARE(beats.size(), 1);

        auto *edit = widget<QLineEdit>(w.top, "EditBpm");
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "128.5");
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(bpm.size(), 1);
        QCOMPARE(bpm.at(0).at(0).toDouble(), 128.5);
        QCOMPARE(edit->text(), QStringLiteral("128.50"));
        // Typed again the same: no change to ask for.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(bpm.size(), 1);
        edit->selectAll();
        QTest::keyClicks(edit, "5");
        w.list->setFocus();
        QCOMPARE(edit->text(), QStringLiteral("128.50"));
        QCOMPARE(bpm.size(), 1);

        // A tempo from a tap or from outside shows at once, when the user
        // is not typing one.
        w.panel->SetBpm(97.333);
        QCOMPARE(edit->text(), QStringLiteral("97.33"));
        QCOMPARE(bpm.size(), 1);
    }

    // The MIDI inputs are looked up each time the box opens; "None" first;
    // the choice is asked for; an input in use that went stays, and says so.
    void midiInputsLookedUpOnOpening()
    {
        Window w;
        QList<MidiInput> there{{"JACK:pads:out", "pads:out (JACK)"}, {"ALSA:nanoPAD2", "nanoPAD2 (ALSA)"}};
        int asked = 0;
        w.panel->SetMidiInputs([&] {
            ++asked;
            return there;
        });
        w.show();
        QSignalSpy chosen(w.panel, &LivePanel::MidiInChosen);
        auto *combo = widget<QComboBox>(w.top, "ComboMidiIn");
        auto shown = [&] {
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            return items;
        };
        QCOMPARE(asked, 0);
        QTest::mouseClick(combo, Qt::LeftButton);
        QCOMPARE(asked, 1);
        QCOMPARE(shown(), (QStringList{"None", "pads:out (JACK)", "nanoPAD2 (ALSA)"}));
        QAbstractItemView *view = combo->view();
        QTRY_VERIFY(view->isVisible());
        // Down to the third, and taken.
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_COMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("ALSA:nanoPAD2"));
        QCOMPARE(w.panel->MidiInId(), QStringLiteral("ALSA:nanoPAD2"));

        // Unplugged; opened again, the box says so and keeps it.
        there.removeLast();
        QTest::mouseClick(combo, Qt::LeftButton);
        QCOMPARE(asked, 2);
        QCOMPARE(shown(), (QStringList{"None", "pads:out (JACK)", "nanoPAD2 (ALSA) (not found)"}));
        QCOMPARE(combo->currentText(), QStringLiteral("nanoPAD2 (ALSA) (not found)"));
        QTest::keyClick(view, Qt::Key_Escape);
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(w.panel->MidiInId(), QStringLiteral("ALSA:nanoPAD2"));
    }

    // While on, the pads' keys fire pads wherever the keyboard is, but for
    // a text field; a key held fires once; Esc and other shortcuts pass.
    void keysFirePads()
    {
        Window w;
        w.addRow("Fan", 0, 9);
        int escapes = 0;
        int shortcutA = 0;
        auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), &w.top);
        connect(esc, &QShortcut::activated, this, [&] { ++escapes; });
        auto *a = new QShortcut(QKeySequence(Qt::Key_A), &w.top);
        connect(a, &QShortcut::activated, this, [&] { ++shortcutA; });
        w.show();
        w.top.activateWindow();
        w.list->setFocus();
        QTRY_VERIFY(w.list->hasFocus());

        PadKeyFilter keys;
        qApp->installEventFilter(&keys);
        QStringList heard;
        connect(&keys, &PadKeyFilter::PadPressed, this, [&](int pad) { heard << QString("down %1").arg(pad); });
        connect(&keys, &PadKeyFilter::PadReleased, this, [&](int pad) { heard << QString("up %1").arg(pad); });

        // Off: the keys are the window's as ever.
        QTest::keyClick(w.list, Qt::Key_1);
        QTest::keyClick(w.list, Qt::Key_A);
        QCOMPARE(heard, QStringList());
        QCOMPARE(shortcutA, 1);

        keys.SetOn(true);
        QTest::keyClick(w.list, Qt::Key_1);
        QTest::keyClick(w.list, Qt::Key_K);
        QTest::keyClick(w.list, Qt::Key_A);
        QCOMPARE(heard, (QStringList{"down 0", "up 0", "down 15", "up 15", "down 8", "up 8"}));
        QCOMPARE(shortcutA, 1);
        heard.clear();

        // Held down: the system repeats the key; the pad fires once.
        QTest::keyPress(w.list, Qt::Key_S);
        for (int i = 0; i < 3; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, QStringLiteral("s"), true);
            QApplication::sendEvent(w.list, &repeat);
        }
        QTest::keyRelease(w.list, Qt::Key_S);
        QCOMPARE(heard, (QStringList{"down 9", "up 9"}));
        heard.clear();

        // Esc is the window's still (it stops live play there).
        QTest::keyClick(w.list, Qt::Key_Escape);
        QCOMPARE(escapes, 1);

        // Typing a name: the digits go into the field.
        w.name->setFocus();
        QTest::keyClicks(w.name, "A1");
        QCOMPARE(w.name->text(), QStringLiteral("A1"));
        QCOMPARE(heard, QStringList());

        // Live play ends while a key is down: the pad lets go.
        w.list->setFocus();
        QTest::keyPress(w.list, Qt::Key_D);
        keys.SetOn(false);
        QCOMPARE(heard, (QStringList{"down 10", "up 10"}));
        QTest::keyRelease(w.list, Qt::Key_D);
        QCOMPARE(heard.size(), 2);
    }
};

QTEST_MAIN(LivePanelTest)
#include "tst_livepanel.moc"
