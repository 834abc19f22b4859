// The list's music as kept beside it: what is written comes back; the song
// is found beside the list or where it was; what is not such music is
// refused. (The file itself, and files that are no JSON: tst_document.)
#include "show/MusicSidecar.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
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
    s.division = {1, 2};
    s.beatsUs = {250'000, 750'123, 1'250'000};
    s.songUs = 183'456'789;
    return s;
}

// Kept for a list in `from`, as the text of its file, and read back for a
// list in `to`.
bool keptAndRead(const MusicSettings &kept, const QString &from, const QString &to, MusicSettings *read,
                 bool *found)
{
    const QByteArray text = QJsonDocument(MusicSettingsJson(kept, from)).toJson();
    QString error;
    const bool ok = ReadMusicSettings(QJsonDocument::fromJson(text).object(), to, read, found, &error);
    if (!ok)
        qWarning("%s", qPrintable(error));
    return ok;
}

} // namespace

class TestMusicSidecar : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("music");
        writeFile(dir.filePath("music/song.flac"), "x");
        const QJsonObject json = MusicSettingsJson(sample(dir.filePath("music/song.flac")), dir.path());
        QCOMPARE(json.value("song").toString(), QStringLiteral("music/song.flac"));
        QCOMPARE(json.value("songAbsolute").toString(), dir.filePath("music/song.flac"));

        MusicSettings read;
        bool found = false;
        QVERIFY(keptAndRead(sample(dir.filePath("music/song.flac")), dir.path(), dir.path(), &read, &found));
        QVERIFY(found);
        QCOMPARE(read.songPath, dir.filePath("music/song.flac"));
        QCOMPARE(read.offsetMs, qint64(-35));
        QCOMPARE(read.step, StepMode::Beats);
        QVERIFY(read.division == (BeatDivision{1, 2}));
        QCOMPARE(read.beatsUs, (std::vector<std::int64_t>{250'000, 750'123, 1'250'000}));
        QCOMPARE(json.value("stepsPerBeat").toDouble(), 0.5);
        QCOMPARE(read.songUs, qint64(183'456'789));
    }

    // Every choice of steps per beat comes back as it was kept.
    void stepsPerBeat()
    {
        for (BeatDivision division : {BeatDivision{1, 2}, BeatDivision{1, 1}, BeatDivision{2, 1}, BeatDivision{3, 1},
                                      BeatDivision{4, 1}, BeatDivision{6, 1}, BeatDivision{8, 1}}) {
            MusicSettings kept;
            kept.division = division;
            QCOMPARE(kept.IsDefault(), division == BeatDivision{});
            MusicSettings read;
            bool found = false;
            QVERIFY(keptAndRead(kept, "/a", "/a", &read, &found));
            QVERIFY2(read.division == division, qPrintable(QStringLiteral("%1/%2").arg(division.steps).arg(division.beats)));
        }
    }

    // A show without a song keeps its offset and step choice.
    void noSong()
    {
        MusicSettings kept;
        kept.offsetMs = 40;
        kept.step = StepMode::Beats;
        QVERIFY(!kept.IsDefault());
        QVERIFY(MusicSettings().IsDefault());
        MusicSettings read = sample("/kept.wav");
        bool found = false;
        QVERIFY(keptAndRead(kept, "/a", "/b", &read, &found));
        QVERIFY(found);
        QVERIFY(read.songPath.isEmpty());
        QCOMPARE(read.offsetMs, qint64(40));
        QCOMPARE(read.step, StepMode::Beats);
        QVERIFY(read.beatsUs.empty());
    }

    // List and song moved together: found beside the list, by the relative path.
    void movedTogether()
    {
        QTemporaryDir from, to;
        writeFile(to.filePath("song.wav"), "x");
        MusicSettings read;
        bool found = false;
        QVERIFY(keptAndRead(sample(from.filePath("song.wav")), from.path(), to.path(), &read, &found));
        QVERIFY(found);
        QCOMPARE(read.songPath, to.filePath("song.wav"));
    }

    // The list moved alone: the song is where it always was.
    void listMovedAlone()
    {
        QTemporaryDir songs, from, to;
        writeFile(songs.filePath("song.wav"), "x");
        MusicSettings read;
        bool found = false;
        QVERIFY(keptAndRead(sample(songs.filePath("song.wav")), from.path(), to.path(), &read, &found));
        QVERIFY(found);
        QCOMPARE(read.songPath, songs.filePath("song.wav"));
    }

    // The song is gone: the rest still reads, and the caller asks for it.
    void songGone()
    {
        QTemporaryDir dir;
        MusicSettings read;
        bool found = true;
        QVERIFY(keptAndRead(sample(dir.filePath("song.wav")), dir.path(), dir.path(), &read, &found));
        QVERIFY(!found);
        QCOMPARE(read.songPath, dir.filePath("song.wav"));
        QCOMPARE(read.beatsUs.size(), std::size_t(3));
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addRow("empty object") << QByteArray("{}");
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
        QTest::addRow("5 steps per beat")
            << QByteArray("{\"format\":1,\"song\":\"a\",\"songAbsolute\":\"/a\",\"offsetMs\":0,\"step\":\"beats\","
                          "\"stepsPerBeat\":5,\"beatsMs\":[]}");
        QTest::addRow("steps per beat as text")
            << QByteArray("{\"format\":1,\"song\":\"a\",\"songAbsolute\":\"/a\",\"offsetMs\":0,\"step\":\"beats\","
                          "\"stepsPerBeat\":\"2\",\"beatsMs\":[]}");
        QTest::addRow("beat as text")
            << QByteArray("{\"format\":1,\"song\":\"a\",\"songAbsolute\":\"/a\",\"offsetMs\":0,\"step\":\"fps\","
                          "\"beatsMs\":[\"x\"]}");
    }

    // Refused with a reason; what the caller held stays as it was.
    void refused()
    {
        QFETCH(QByteArray, content);
        MusicSettings read = sample(QStringLiteral("/kept.wav"));
        bool found = false;
        QString error;
        QVERIFY(!ReadMusicSettings(QJsonDocument::fromJson(content).object(), "/x", &read, &found, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(read.songPath, QStringLiteral("/kept.wav"));
    }

    // A show.ll.music.json as written before: read as it always was, one
    // step per beat.
    void earlierFile()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("click.wav"), "x");
        const QByteArray earlier = "{\n    \"beatsMs\": [\n        250,\n        750.5\n    ],\n    \"format\": 1,\n"
                                   "    \"offsetMs\": -40,\n    \"song\": \"click.wav\",\n    \"songAbsolute\": \"/gone/click.wav\",\n"
                                   "    \"step\": \"beats\"\n}\n";
        MusicSettings read;
        bool found = false;
        QString error;
        QVERIFY(ReadMusicSettings(QJsonDocument::fromJson(earlier).object(), dir.path(), &read, &found, &error));
        QVERIFY(found);
        QCOMPARE(read.songPath, dir.filePath("click.wav"));
        QCOMPARE(read.offsetMs, qint64(-40));
        QCOMPARE(read.step, StepMode::Beats);
        QCOMPARE(read.songUs, qint64(0));      // not known
        QCOMPARE(read.beatsUs, (std::vector<std::int64_t>{250'000, 750'500}));
        QVERIFY(read.division == BeatDivision{});
    }
};

QTEST_MAIN(TestMusicSidecar)
#include "tst_musicsidecar.moc"
