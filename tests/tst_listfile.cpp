// The laser list file format, byte for byte, without any window.

#include "elements/LaserListFile.h"

#include <QRandomGenerator>
#include <QTest>

// Checks the laser list reader and writer on byte strings built in memory. The small helpers up
// front build value runs and run the streaming reader, so that a file cut into pieces can be
// compared with the same file parsed whole; the reading tests all go through that comparison.
// Slots ending in _data fill a table, and the slot of the same name then runs once per row and
// fetches the columns by name. Other tests pin the writer's exact bytes and send random lists
// through writer and reader. The tests share no state, so they can run in any order or alone.
Q_DECLARE_METATYPE(ListReadError)

static QByteArray values(const QByteArray &digits)   // ";d0;d1;..."
{
    // Each digit costs two bytes, its ";" first: "10" becomes ";1;0", and the 100 cells of a full
    // line become 200 bytes.
    QByteArray out;
    for (char d : digits) {
        out += ';';
        out += d;
    }
    return out;
}

// A smaller n leaves a line short, or fills it up after values written by hand: "x;2" + dark(99)
// has 100 values.
static QByteArray dark(int n = 100) { return values(QByteArray(n, '0')); }

static QByteArray firstAndLastLit()
{
    // Lit cells at both ends make a lost or shifted value show up in the sample that
    // readsValidFiles takes.
    QByteArray d(100, '0');
    d[0] = '1';
    d[99] = '1';
    return values(d);
}

// The file handed to the reader in pieces of `piece` bytes, as "Load list"
// reads it from the disk.
static ListParseResult parsedInPieces(const QByteArray &file, qsizetype piece)
{
    std::vector<ListEntry> entries;
    // Entries arrive here one by one while bytes are still being fed, so some may already be
    // stored when a later line fails.
    LaserListReader reader([&entries](QString name, const LinePattern &cells) {
        entries.push_back(ListEntry{std::move(name), cells});
    });
    // The last piece is cut to what is left of the file. Feeding stops as soon as Feed returns
    // false; Finish then tells the reason.
    for (qsizetype at = 0; at < file.size(); at += piece)
        if (!reader.Feed(file.constData() + at, std::size_t(std::min(piece, file.size() - at))))
            break;
    ListParseResult result = reader.Finish();
    // After an error the collected entries are dropped, because ParseLaserList returns none either
    // and piecesDiffer compares the two results.
    if (result.error == ListReadError::None)
        result.entries = std::move(entries);
    return result;
}

// Where reading in pieces, around the sizes a line has, differs from reading
// the whole; empty when it never does.
static QString piecesDiffer(const QByteArray &file)
{
    const ListParseResult whole = ParseLaserList(file);
    // One byte at a time puts a cut at every place in the file. The sizes near 202 matter because
    // 200 bytes of values plus CR LF make 202, so cuts fall close to line ends and drift from line
    // to line.
    for (qsizetype piece : {1, 2, 3, 200, 201, 202, 203, 213, 4096}) {
        const ListParseResult pieces = parsedInPieces(file, piece);
        bool same = pieces.error == whole.error && ListReadErrorText(pieces) == ListReadErrorText(whole)
                 && pieces.line == whole.line && pieces.column == whole.column
                 && pieces.entries.size() == whole.entries.size();
        // "same" already covers equal entry counts, so the index stays inside both lists.
        for (std::size_t i = 0; same && i < whole.entries.size(); ++i)
            same = pieces.entries[i].name == whole.entries[i].name && pieces.entries[i].cells == whole.entries[i].cells;
        // Sizes are tried in rising order, so the text names the smallest one that differs.
        if (!same)
            return QStringLiteral("in pieces of %1 bytes").arg(piece);
    }
    return QString();
}

class ListFileTest : public QObject
{
    Q_OBJECT

private slots:
    void readsValidFiles_data()
    {
        // "firstCells" holds ten digits for the first entry: cells 0 to 8, then cell 99. An empty
        // list has no first entry, and its column is not looked at.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QByteArray>("firstCells");
        QTest::newRow("empty file, as an empty list saves") << QByteArray() << QStringList{} << QByteArray();
        QTest::newRow("CR LF") << "Element0" + firstAndLastLit() + "\r\nElement1" + dark() + "\r\n"
                               << QStringList{"Element0", "Element1"} << QByteArray("1000000001");
        QTest::newRow("LF") << "Element0" + firstAndLastLit() + "\nElement1" + dark() + "\n"
                            << QStringList{"Element0", "Element1"} << QByteArray("1000000001");
        QTest::newRow("mixed line ends") << "a" + dark() + "\nb" + dark() + "\r\n"
                                         << QStringList{"a", "b"} << QByteArray("0000000000");
        QTest::newRow("empty name") << ";" + firstAndLastLit().mid(1) + "\r\n" << QStringList{""}
                                    << QByteArray("1000000001");
        // The literal is split before "e" because a hex escape takes in every hex digit that
        // follows; "\x9fe" would be one escape.
        QTest::newRow("umlauts in UTF-8") << QByteArray("Stra\xc3\x9f" "e \xc3\xa4\xc3\xb6\xc3\xbc") + dark() + "\r\n"
                                          << QStringList{QString::fromUtf8("Straße äöü")} << QByteArray("0000000000");
        // The same name as in the row above, but one byte per umlaut. These bytes are not valid
        // UTF-8, and the expected text is still the same.
        QTest::newRow("umlauts in Latin-1") << QByteArray("Stra\xdf" "e \xe4\xf6\xfc") + dark() + "\r\n"
                                            << QStringList{QString::fromUtf8("Straße äöü")} << QByteArray("0000000000");
        // A CR with no LF behind it still ends the line, and the "b" after it must not be
        // swallowed.
        QTest::newRow("a CR alone then the next line") << "a" + dark() + "\rb" + dark() + "\r\n"
                                                      << QStringList{"a", "b"} << QByteArray("0000000000");
    }
    void readsValidFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, names);
        QFETCH(QByteArray, firstCells);
        const ListParseResult result = ParseLaserList(file);
        QCOMPARE(result.error, ListReadError::None);
        QCOMPARE(piecesDiffer(file), QString());
        QStringList got;
        for (const ListEntry &e : result.entries)
            got << e.name;
        QCOMPARE(got, names);
        if (!result.entries.empty()) {
            const LinePattern &cells = result.entries.front().cells;
            QByteArray sample;   // cells 0..8 and 99
            for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 99})
                sample += char('0' + cells[i]);
            QCOMPARE(sample, firstCells);
        }
    }

    void reportsErrors_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("status");   // as the status bar says it, for a file "bad.ll"
        // These texts are compared character for character, the line break included. The "unknown"
        // one stands for two cases, data ending early and an overlong line, which the status text
        // tells apart.
        const QString head = QStringLiteral("This file seems to be currupted!\r\n");
        const QString unknown = head + "Unknown error!";
        const QString badData = head + "The data is not correct!";
        const QString ends = QStringLiteral(": the file ends inside a line");
        const QString notBit = QStringLiteral(": a value is not 0 or 1");
        const QByteArray good = "ok" + dark() + "\r\n";
        // The message counts bytes from 0 over the whole file: 202 for "ok" and its values, 2 for
        // CR LF, 1 for "x", 198 for 99 values, giving 403. The status counts from 1 within the
        // line: 1 + 198 + 1 = 200.
        QTest::newRow("99 values then CR LF") << good + "x" + dark(99) + "\r\n"
                                              << head + "A missing symicolon at position: " + QString::number(202 + 2 + 1 + 198)
                                              << "bad.ll, line 2, column 200: a \";\" is missing";
        QTest::newRow("a 2") << "x" + values(QByteArray(50, '0') + "2" + QByteArray(49, '0')) + "\r\n" << badData
                             << "bad.ll, line 1, column 103" + notBit;
        QTest::newRow("a 2 on the third line, LF only") << "a" + dark() + "\nb" + dark() + "\nc;0;2" + dark(98) + "\n"
                                                        << badData << "bad.ll, line 3, column 5" + notBit;
        // Columns count characters, not bytes: the "2" is the ninth byte of its line but the
        // eighth character.
        QTest::newRow("a 2 after a UTF-8 name") << QByteArray("ok\xc3\xa4") + dark() + "\r\nStra\xc3\x9f" "e;2" + dark(99) + "\r\n"
                                                << badData << "bad.ll, line 2, column 8" + notBit;
        // B0 has the bit pattern of a UTF-8 continuation byte. As this name is not UTF-8, each one
        // must still count as a column.
        QTest::newRow("a 2 after a Latin-1 name") << QByteArray("\xb0\xb0;2") + dark(99) + "\r\n" << badData
                                                  << "bad.ll, line 1, column 4" + notBit;
        QTest::newRow("a ; before the line end") << "x" + dark() + ";\r\n" << badData
                                                 << "bad.ll, line 1, column 203" + notBit;
        // "y" follows the 100th value directly, so it begins the next name, which runs on as "y",
        // CR LF, "z". The line number must still advance inside that name to reach 3.
        QTest::newRow("a run-on line, a name over two lines")
            << "x" + dark() + "y\r\nz" + dark() + "\r\nw;2" + dark(99) + "\r\n" << badData
            << "bad.ll, line 3, column 3" + notBit;
        QTest::newRow("a blank last line") << good + "\r\n" << unknown << "bad.ll, line 3, column 1" + ends;
        // All 100 values are there, yet without a line end the line counts as unfinished. The
        // column is one past the last byte: 1 + 200 + 1.
        QTest::newRow("a last line without line end") << good + "x" + dark() << unknown
                                                       << "bad.ll, line 2, column 202" + ends;
        QTest::newRow("data ends after a name") << good + "Element7" << unknown << "bad.ll, line 2, column 9" + ends;
        QTest::newRow("data ends after a ;") << QByteArray("x;1;0;") << unknown << "bad.ll, line 1, column 7" + ends;
        QTest::newRow("data ends after a value") << QByteArray("x;1;0") << unknown << "bad.ll, line 1, column 6" + ends;
        QTest::newRow("data ends after a CR") << "x" + dark() + "\r" << unknown << "bad.ll, line 2, column 1" + ends;
        QTest::newRow("a space for a separator") << "x;0 1" + dark(98) + "\r\n" << head + "A missing symicolon at position: 3"
                                                 << "bad.ll, line 1, column 4: a \";\" is missing";
        // A name ends at its first ";", so "b" stands where a value belongs.
        QTest::newRow("a name holding ;") << "a;b" + dark() + "\r\n" << badData << "bad.ll, line 1, column 3" + notBit;
        // No ";" within the longest name a list holds: refused at the first
        // byte past it, whatever follows.
        const QString tooLong = QStringLiteral(": the line is longer than any list line can be");
        QTest::newRow("a line longer than any list line")
            << good + QByteArray(int(kMaxNameBytes) + 1, 'x') + dark() + "\r\n" << unknown
            << "bad.ll, line 2, column " + QString::number(kMaxNameBytes + 1) + tooLong;
        QTest::newRow("zero bytes far beyond a line") << QByteArray(3 * int(kMaxListLineBytes), '\0') << unknown
                                                      << "bad.ll, line 1, column " + QString::number(kMaxNameBytes + 1) + tooLong;
        QTest::newRow("a long name of UTF-8 counts characters")
            << QByteArray("\xe2\x82\xac").repeated(kMaxNameLength) + "x;" + dark(99) << unknown
            << "bad.ll, line 1, column " + QString::number(kMaxNameLength + 1) + tooLong;
        QTest::newRow("lines without ; run into the limit")
            << QByteArray("no list here\n").repeated(int(kMaxNameBytes) / 13 + 1) << unknown
            << "bad.ll, line " + QString::number(int(kMaxNameBytes) / 13 + 1) + ", column "
                   + QString::number(int(kMaxNameBytes) % 13 + 1) + tooLong;
    }
    void reportsErrors()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        QFETCH(QString, status);
        const ListParseResult result = ParseLaserList(file);
        QVERIFY(result.error != ListReadError::None);
        // Holds even where a good line came before the bad one: a list is read whole or not at
        // all.
        QVERIFY(result.entries.empty());
        QCOMPARE(ListReadErrorText(result), message);
        // The status shows the file name without its folder.
        QCOMPARE(ListReadErrorStatus(QStringLiteral("/some/folder/bad.ll"), result), status);
        QCOMPARE(piecesDiffer(file), QString());
    }

    // The longest name the rename editor takes, in the characters that take
    // the most bytes, is a list line; it reads back whole.
    void longestNameReads()
    {
        // A character outside the basic plane takes four bytes but two QChars, so three bytes per
        // QChar is the most a name can need.
        const QString name = QString(kMaxNameLength, QChar(0x20AC));   // €, three bytes each
        ListEntry entry{name, {}};
        entry.cells.fill(1);
        const QByteArray file = FormatLaserList({entry, entry});
        // Ties the reader's limit to what the writer produces. If the name length or the line
        // layout changes, kMaxListLineBytes has to follow. Two entries also show that the limit
        // starts afresh with each line.
        QCOMPARE(std::size_t(file.size()), 2 * kMaxListLineBytes);
        const ListParseResult result = ParseLaserList(file);
        QCOMPARE(result.error, ListReadError::None);
        QCOMPARE(result.entries.size(), std::size_t(2));
        QCOMPARE(result.entries[1].name, name);
        QCOMPARE(piecesDiffer(file), QString());
    }

    void writesExactBytes()
    {
        ListEntry a{QStringLiteral("Element0"), {}};
        a.cells.fill(0);
        a.cells[0] = 1;
        ListEntry b{QString::fromUtf8("Größe"), {}};
        b.cells.fill(1);
        const QByteArray out = FormatLaserList({a, b});
        const QByteArray expected = "Element0;1" + QByteArray(";0").repeated(99) + "\r\n"
                                  + QByteArray("Gr\xc3\xb6\xc3\x9f" "e") + QByteArray(";1").repeated(100) + "\r\n";
        QCOMPARE(out, expected);
        // "Größe" is five characters but seven bytes; each line adds 200 bytes of values and CR
        // LF.
        QCOMPARE(out.size(), 8 + 202 + 7 + 202);
        QCOMPARE(FormatLaserList({}), QByteArray());
    }

    void roundTripsRandomLists()
    {
        // A fixed seed gives the same lists on each run, so a failure can be repeated.
        QRandomGenerator rng(20261214);
        // No ";" here, because a name holding one would not read back. CR and LF are in, as names
        // may contain them. The last character takes two QChars, a surrogate pair.
        const QString alphabet = QString::fromUtf8("abcXYZ019 _-.äöüßÄ€\u00a0\r\n€\U0001F600");
        for (int round = 0; round < 200; ++round) {
            std::vector<ListEntry> list(rng.bounded(6));
            for (ListEntry &e : list) {
                const int length = rng.bounded(12);
                for (int i = 0; i < length; ++i) {
                    const int k = rng.bounded(alphabet.size());
                    e.name += alphabet.at(k);
                    // Keeps pairs whole, since half a pair has no UTF-8 form. A high half brings
                    // its low half along; a low half picked by itself is taken off again, so that
                    // pick adds nothing.
                    if (alphabet.at(k).isHighSurrogate())
                        e.name += alphabet.at(k + 1);
                    else if (alphabet.at(k).isLowSurrogate())
                        e.name.chop(1);
                }
                for (auto &cell : e.cells)
                    cell = static_cast<unsigned char>(rng.bounded(2));
            }
            const QByteArray file = FormatLaserList(list);
            const ListParseResult back = ParseLaserList(file);
            QCOMPARE(back.error, ListReadError::None);
            QCOMPARE(piecesDiffer(file), QString());
            QCOMPARE(back.entries.size(), list.size());
            for (std::size_t i = 0; i < list.size(); ++i) {
                QCOMPARE(back.entries[i].name, list[i].name);
                QVERIFY(back.entries[i].cells == list[i].cells);
            }
        }
    }

    void utf8Validation_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("abc") << true;
        QTest::newRow("two-byte") << QByteArray("\xc3\xa4") << true;
        QTest::newRow("four-byte") << QByteArray("\xf0\x9f\x98\x80") << true;
        QTest::newRow("lone continuation") << QByteArray("\x80") << false;
        QTest::newRow("cut short") << QByteArray("\xe2\x82") << false;
        // C0 AF would spell "/" in two bytes, though one is enough; UTF-8 allows just the shortest
        // form.
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << false;
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
        // These bytes would decode to U+110000, one past the last code point.
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
        QTest::newRow("Latin-1 umlaut") << QByteArray("\xe4") << false;
    }
    void utf8Validation()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(IsValidUtf8(bytes.constData(), std::size_t(bytes.size())), valid);
    }
};

// Runs without creating an application object, which these tests do not need. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(ListFileTest)
#include "tst_listfile.moc"
