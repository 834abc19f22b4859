// The list's music file: what is written comes back; the song is found
// beside the list or where it was; a file that is not one is refused.
#include "show/MusicSidecar.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

MusicSettings sample(const QString &song)
{
    MusicSettings s;
    s.songPath = song;
    s.offsetMs = -35;
    s.step = StepMode::Beats;
    s.beatsUs = {250'000, 750'123, 1'250'000};
    return s;
}

} // namespace

class TestMusicSidecar : public QObject
{
    Q_OBJECT

private slots:
    void path()
    {
        QCOMPARE(MusicSidecarPath(QStringLiteral("/x/show.ll")), QStringLiteral("/x/show.ll.music.json"));
    }

    void roundTrip()
    {
        QTemporaryDir dir;
        const QString list = dir.filePath("show.ll");
        QDir(dir.path()).mkpath("music");
        writeFile(dir.filePath("music/song.flac"), "x");
        QString error;
        QVERIFY2(WriteMusicSidecar(list, sample(dir.filePath("music/song.flac")), &error), qPrintable(error));
        QVERIFY(!QFile::exists(list));   // the list file itself is not touched

        MusicSettings read;
        bool found = false;
        QCOMPARE(ReadMusicSidecar(list, &read, &found, &error), SidecarRead::Read);
        QVERIFY(found);
        QCOMPARE(read.songPath, dir.filePath("music/song.flac"));
        QCOMPARE(read.offsetMs, qint64(-35));
        QCOMPARE(read.step, StepMode::Beats);
        QCOMPARE(read.beatsUs, (std::vector<std::int64_t>{250'000, 750'123, 1'250'000}));
    }

    // List and song moved together: found beside the list, by the relative path.
    void movedTogether()
    {
        QTemporaryDir from, to;
        writeFile(from.filePath("song.wav"), "x");
        QString error;
        QVERIFY(WriteMusicSidecar(from.filePath("show.ll"), sample(from.filePath("song.wav")), &error));
        QVERIFY(QFile::rename(from.filePath("song.wav"), to.filePath("song.wav")));
        QVERIFY(QFile::rename(from.filePath("show.ll.music.json"), to.filePath("show.ll.music.json")));
        MusicSettings read;
        bool found = false;
        QCOMPARE(ReadMusicSidecar(to.filePath("show.ll"), &read, &found, &error), SidecarRead::Read);
        QVERIFY(found);
        QCOMPARE(read.songPath, to.filePath("song.wav"));
    }

    // The list moved alone: the song is where it always was.
    void listMovedAlone()
    {
        QTemporaryDir songs, from, to;
        writeFile(songs.filePath("song.wav"), "x");
        QString error;
        QVERIFY(WriteMusicSidecar(from.filePath("show.ll"), sample(songs.filePath("song.wav")), &error));
        QVERIFY(QFile::rename(from.filePath("show.ll.music.json"), to.filePath("show.ll.music.json")));
        MusicSettings read;
        bool found = false;
        QCOMPARE(ReadMusicSidecar(to.filePath("show.ll"), &read, &found, &error), SidecarRead::Read);
        QVERIFY(found);
        QCOMPARE(read.songPath, songs.filePath("song.wav"));
    }

    // The song is gone: the rest still reads, and the caller asks for it.
    void songGone()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY(WriteMusicSidecar(dir.filePath("show.ll"), sample(dir.filePath("song.wav")), &error));
        MusicSettings read;
        bool found = true;
        QCOMPARE(ReadMusicSidecar(dir.filePath("show.ll"), &read, &found, &error), SidecarRead::Read);
        QVERIFY(!found);
        QCOMPARE(read.songPath, dir.filePath("song.wav"));
        QCOMPARE(read.beatsUs.size(), std::size_t(3));
    }

    void absent()
    {
        QTemporaryDir dir;
        MusicSettings read;
        bool found = false;
        QString error;
        QCOMPARE(ReadMusicSidecar(dir.filePath("show.ll"), &read, &found, &error), SidecarRead::Absent);
    }

    void unreadable_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("not JSON") << QByteArray("Element0;1;0\r\n");
        QTest::addRow("cut off") << QByteArray("{\"format\": 1, \"song\": \"a.wav\", \"beatsMs\": [1, 2");
        QTest::addRow("an array") << QByteArray("[1, 2, 3]");
        QTest::addRow("another format")
            << QByteArray("{\"format\":2,\"song\":\"a\",\"songAbsolute\":\"/a\",\"offsetMs\":0,\"step\":\"fps\","
                          "\"beatsMs\":[]}");
        QTest::addRow("unknown step")
            << QByteArray("{\"format\":1,\"song\":\"a\",\"songAbsolute\":\"/a\",\"offsetMs\":0,\"step\":\"bars\","
                          "\"beatsMs\":[]}");
        QTest::addRow("offset as text")
            << QByteArray("{\"format\":1,\"song\":\"a\",\"songAbsolute\":\"/a\",\"offsetMs\":\"5\",\"step\":\"fps\","
                          "\"beatsMs\":[]}");
        QTest::addRow("offset of a day")
            << QByteArray("{\"format\":1,\"song\":\"a\",\"songAbsolute\":\"/a\",\"offsetMs\":86400000,"
                          "\"step\":\"fps\",\"beatsMs\":[]}");
        QTest::addRow("negative beat")
            << QByteArray("{\"format\":1,\"song\":\"a\",\"songAbsolute\":\"/a\",\"offsetMs\":0,\"step\":\"fps\","
                          "\"beatsMs\":[100,-5]}");
        QTest::addRow("beat as text")
            << QByteArray("{\"format\":1,\"song\":\"a\",\"songAbsolute\":\"/a\",\"offsetMs\":0,\"step\":\"fps\","
                          "\"beatsMs\":[\"x\"]}");
    }

    // Refused with a reason; what the caller held stays as it was.
    void unreadable()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        writeFile(dir.filePath("show.ll.music.json"), content);
        MusicSettings read = sample(QStringLiteral("/kept.wav"));
        bool found = false;
        QString error;
        QCOMPARE(ReadMusicSidecar(dir.filePath("show.ll"), &read, &found, &error), SidecarRead::Unreadable);
        QVERIFY(!error.isEmpty());
        QCOMPARE(read.songPath, QStringLiteral("/kept.wav"));
    }

    // A write that cannot be made says why.
    void failedWrite()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY(!WriteMusicSidecar(dir.filePath("gone/show.ll"), sample(dir.filePath("a.wav")), &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_MAIN(TestMusicSidecar)
#include "tst_musicsidecar.moc"
