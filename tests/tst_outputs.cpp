// "Outputs…" as a user works it: rows added and typed in place, a wrong
// address saying why while it is typed, the selected output's colour,
// direction, delay and state, rows removed; all of it kept in the
// settings and read back.

#include "TestSupport.h"

#include "network/OutputSetup.h"
#include "outputs/DialogOutputs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace lumiplex_test;

namespace {

QLineEdit *addressEditor(QWidget &dialog)
{
    return dialog.findChild<QLineEdit *>(QStringLiteral("EditOutputAddress"));
}

QString problem(QWidget &dialog)
{
    return widget<QLabel>(dialog, "LabelOutputProblem")->text();
}

QListWidget *list(QWidget &dialog)
{
    return widget<QListWidget>(dialog, "ListOutputs");
}

// Types into the row's open editor as the keyboard does, over what it holds.
void typeAddress(QWidget &dialog, const QString &text)
{
    QLineEdit *editor = addressEditor(dialog);
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, text);
}

void commitAddress(QWidget &dialog)
{
    QLineEdit *editor = addressEditor(dialog);
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!addressEditor(dialog));
}

void startEditing(QWidget &dialog, int row)
{
    QListWidget *rows = list(dialog);
    rows->setCurrentRow(row);
    QTest::keyClick(rows, Qt::Key_F2);
    QTRY_VERIFY(addressEditor(dialog));
}

} // namespace

class OutputsDialogTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_ini;

private slots:
    void init()
    {
        m_ini = m_dir.filePath(QStringLiteral("%1.ini").arg(QTest::currentTestFunction()));
        QFile::remove(m_ini);
    }

    void addTypeAndKeep()
    {
        OutputSetup setup(m_ini);
        setup.Load();
        DialogOutputs dialog(setup);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!widget<QPushButton>(dialog, "ButtonRemoveOutput")->isEnabled());
        QVERIFY(!widget<QLineEdit>(dialog, "EditOutputColor")->isEnabled());

        click(dialog, "ButtonAddOutput");
        QCOMPARE(setup.Count(), 1);
        QTRY_VERIFY(addressEditor(dialog));   // straight into typing
        QCOMPARE(problem(dialog), QStringLiteral("No host after ddp://: type the controller's name or IP address."));

        // While it is typed, the address says what is wrong with it.
        typeAddress(dialog, QStringLiteral("sacn://10.0.0.5/70000"));
        QCOMPARE(problem(dialog), QStringLiteral("An E1.31 universe is a number from 1 to 63999."));
        QCOMPARE(setup.At(0).address, QStringLiteral("ddp://"));   // not yet committed
        typeAddress(dialog, QStringLiteral("sacn://10.0.0.5/7"));
        QCOMPARE(problem(dialog), QString());
        commitAddress(dialog);
        QCOMPARE(setup.At(0).address, QStringLiteral("sacn://10.0.0.5/7"));
        QCOMPARE(list(dialog)->item(0)->text(), QStringLiteral("sacn://10.0.0.5/7"));
        QCOMPARE(list(dialog)->item(0)->toolTip(), QString());

        // A wrong address is kept as typed, marked, and says why when selected.
        click(dialog, "ButtonAddOutput");
        QTRY_VERIFY(addressEditor(dialog));
        typeAddress(dialog, QStringLiteral("artnet://my strip"));
        commitAddress(dialog);
        QCOMPARE(setup.At(1).address, QStringLiteral("artnet://my strip"));
        QCOMPARE(problem(dialog), QStringLiteral("An address has no spaces in it."));
        QCOMPARE(list(dialog)->item(1)->toolTip(), QStringLiteral("An address has no spaces in it."));
        list(dialog)->setCurrentRow(0);
        QCOMPARE(problem(dialog), QString());

        // Escape gives up an edit: the address stays as it was.
        startEditing(dialog, 0);
        typeAddress(dialog, QStringLiteral("ddp://nowhere"));
        QTest::keyClick(addressEditor(dialog), Qt::Key_Escape);
        QTRY_VERIFY(!addressEditor(dialog));
        QCOMPARE(setup.At(0).address, QStringLiteral("sacn://10.0.0.5/7"));
        QCOMPARE(problem(dialog), QString());

        OutputSetup again(m_ini);
        again.Load();
        QCOMPARE(again.Count(), 2);
        QCOMPARE(again.At(0).address, QStringLiteral("sacn://10.0.0.5/7"));
        QCOMPARE(again.At(1).address, QStringLiteral("artnet://my strip"));
        QCOMPARE(again.Cid(), setup.Cid());
    }

    void fieldsOfTheSelectedOutput()
    {
        OutputSetup setup(m_ini);
        setup.Load();
        OutputConfig first;
        first.address = QStringLiteral("ddp://10.0.0.1");
        OutputConfig second;
        second.address = QStringLiteral("artnet://10.0.0.2/1");
        second.color = 0x00ff00;
        second.delayMs = 40;
        setup.Add(first);
        setup.Add(second);

        DialogOutputs dialog(setup);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The first row, with its fields, to begin with.
        QCOMPARE(list(dialog)->currentRow(), 0);
        QCOMPARE(widget<QLineEdit>(dialog, "EditOutputColor")->text(), QStringLiteral("#ff0000"));
        QCOMPARE(widget<QLineEdit>(dialog, "EditOutputDelay")->text(), QStringLiteral("0"));
        QVERIFY(widget<QCheckBox>(dialog, "CheckOutputOn")->isChecked());
        QVERIFY(!widget<QCheckBox>(dialog, "CheckOutputReverse")->isChecked());
        list(dialog)->setCurrentRow(1);
        QCOMPARE(widget<QLineEdit>(dialog, "EditOutputColor")->text(), QStringLiteral("#00ff00"));
        QCOMPARE(widget<QLineEdit>(dialog, "EditOutputDelay")->text(), QStringLiteral("40"));

        // A colour half typed says how it is written, and changes nothing yet.
        typeInto(dialog, "EditOutputColor", QStringLiteral("#12ab3"));
        QCOMPARE(problem(dialog), QStringLiteral("A colour is written #rrggbb, for instance #ff0000 for red."));
        QCOMPARE(setup.At(1).color, OutputColor(0x00ff00));
        typeInto(dialog, "EditOutputColor", QStringLiteral("#12AB34"));
        QCOMPARE(problem(dialog), QString());
        QCOMPARE(setup.At(1).color, OutputColor(0x12ab34));

        typeInto(dialog, "EditOutputDelay", QStringLiteral("1500"));
        QCOMPARE(problem(dialog), QStringLiteral("The delay is a whole number of milliseconds from -1000 to +1000."));
        QCOMPARE(setup.At(1).delayMs, 40);
        typeInto(dialog, "EditOutputDelay", QStringLiteral("-250"));
        QCOMPARE(problem(dialog), QString());
        QCOMPARE(setup.At(1).delayMs, -250);

        click(dialog, "CheckOutputReverse");
        click(dialog, "CheckOutputOn");
        QVERIFY(setup.At(1).reverse);
        QVERIFY(!setup.At(1).on);
        QVERIFY(list(dialog)->item(1)->font().italic());   // off, still listed

        // The colour chosen from the colour dialog.
        auto answer = std::make_unique<ModalAnswer>([](QWidget *modal) {
            auto *colors = qobject_cast<QColorDialog *>(modal);
            QVERIFY(colors);
            colors->setCurrentColor(QColor(0x80, 0x40, 0x20));
            colors->accept();
        });
        click(dialog, "ButtonOutputColor");
        QTRY_VERIFY(answer->answered());
        QCOMPARE(widget<QLineEdit>(dialog, "EditOutputColor")->text(), QStringLiteral("#804020"));
        QCOMPARE(setup.At(1).color, OutputColor(0x804020));

        // The other row kept its own.
        list(dialog)->setCurrentRow(0);
        QCOMPARE(widget<QLineEdit>(dialog, "EditOutputColor")->text(), QStringLiteral("#ff0000"));
        QVERIFY(widget<QCheckBox>(dialog, "CheckOutputOn")->isChecked());

        OutputSetup again(m_ini);
        again.Load();
        QCOMPARE(again.At(0), first);
        OutputConfig changed = second;
        changed.color = 0x804020;
        changed.delayMs = -250;
        changed.reverse = true;
        changed.on = false;
        QCOMPARE(again.At(1), changed);
    }

    void removeOutputs()
    {
        OutputSetup setup(m_ini);
        setup.Load();
        for (const char *address : {"ddp://10.0.0.1", "ddp://10.0.0.2", "ddp://10.0.0.3"}) {
            OutputConfig config;
            config.address = QString::fromLatin1(address);
            setup.Add(config);
        }
        DialogOutputs dialog(setup);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        list(dialog)->setCurrentRow(1);
        click(dialog, "ButtonRemoveOutput");
        QCOMPARE(list(dialog)->count(), 2);
        QCOMPARE(list(dialog)->currentRow(), 1);   // the next one takes its place
        QCOMPARE(list(dialog)->item(1)->text(), QStringLiteral("ddp://10.0.0.3"));
        click(dialog, "ButtonRemoveOutput");
        QCOMPARE(list(dialog)->currentRow(), 0);   // the last one gone: the one before
        click(dialog, "ButtonRemoveOutput");
        QCOMPARE(list(dialog)->count(), 0);
        QVERIFY(!widget<QPushButton>(dialog, "ButtonRemoveOutput")->isEnabled());
        QVERIFY(!widget<QLineEdit>(dialog, "EditOutputDelay")->isEnabled());

        OutputSetup again(m_ini);
        again.Load();
        QCOMPARE(again.Count(), 0);
    }
};

QTEST_MAIN(OutputsDialogTest)
#include "tst_outputs.moc"
