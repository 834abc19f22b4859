// The list as a document, without the window: what each action says, the
// recovery kept against a crash (with a real process killed outright), when
// it is written, the files used last, the command line.

#include "document/CommandLine.h"
#include "document/RecentLists.h"
#include "elements/ListSidecar.h"
#include "elements/ListStatus.h"
#include "document/RecoveryStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

static const char kChildFolder[] = "LUMIPLEX_TEST_RECOVERY_CHILD";
static const QByteArray kChildSidecar = R"({"format":1,"music":{"offsetMs":-40}})";

// Absolute paths as each system writes them.
#ifdef _WIN32
#define HOME "C:/Users/me"
#define TEMP "C:/Users/me/AppData/Local/Temp"
#define FILE_URL_HOME "file:///C:/Users/me"
#else
#define HOME "/home/me"
#define TEMP "/tmp"
#define FILE_URL_HOME "file:///home/me"
#endif

static QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

#ifndef _WIN32
static int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
#endif

// The other end of the crash test: a window's store that writes and is then
// killed, never cleaning up.
static int recoveryChild(const QString &folder)
{
    RecoveryStore store(folder);
    QString error;
    if (!store.Write("child;1\r\n", kChildSidecar, QStringLiteral(HOME "/show.ll"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("written\n");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(60);
}

// A part kept beside the list, as plain JSON: it notes the folder it was
// put for, and refuses an object that holds "bad".
class FakePart : public ListSidecar::Part
{
public:
    explicit FakePart(QString name) : m_name(std::move(name)) {}

    QJsonObject state;
    QString putFolder;
    int puts = 0;

    QString Name() const override { return m_name; }
    QString What() const override { return "The " + m_name; }
    bool IsEmpty() const override { return state.isEmpty(); }
    QJsonObject Gather(const QString &folder) const override
    {
        QJsonObject kept = state;
        kept["folder"] = folder;
        return kept;
    }
    QString Put(const QJsonObject &object, const QString &folder) override
    {
        ++puts;
        putFolder = folder;
        if (object.contains("bad")) {
            state = QJsonObject();
            return QStringLiteral("it is bad");
        }
        state = object;
        state.remove("folder");
        return QString();
    }

private:
    QString m_name;
};

class DocumentTest : public QObject
{
    Q_OBJECT

private:
    // A store's process that died without a clean end: its files and lock stay.
    static bool crashedWriter(const QString &folder)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildFolder), folder);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        if (!child.waitForReadyRead(10000) || !child.readAllStandardOutput().startsWith("written"))
            return false;
        child.kill();   // SIGKILL; on Windows TerminateProcess
        return child.waitForFinished(5000) && child.exitStatus() == QProcess::CrashExit;
    }

private slots:
    void statusTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("loaded") << StatusLoaded(12, "/home/me/show.ll") << "Loaded 12 elements from show.ll";
        QTest::newRow("loaded one") << StatusLoaded(1, "show.ll") << "Loaded 1 element from show.ll";
        QTest::newRow("loaded none") << StatusLoaded(0, "empty.ll") << "Loaded 0 elements from empty.ll";
        QTest::newRow("made") << StatusMade(20000, "/tmp/wave.png") << "Made 20000 elements from wave.png";
        QTest::newRow("saved") << StatusSaved(2, "/x/alpha2_out.ll") << "Saved 2 elements to alpha2_out.ll";
        QTest::newRow("added") << StatusAdded(3) << "Added 3 elements";
        QTest::newRow("deleted") << StatusDeleted(3) << "Deleted 3 elements";
        QTest::newRow("deleted one") << StatusDeleted(1) << "Deleted 1 element";
        QTest::newRow("pasted") << StatusPasted(4) << "Pasted 4 elements";
        QTest::newRow("cleared") << StatusCleared(12) << "Cleared 12 elements";
    }
    void statusTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    // Linux: $XDG_STATE_HOME, else ~/.local/state. Windows: %LOCALAPPDATA%,
    // else the user's local application data as the system names it.
    void recoveryFolderFromEnvironment()
    {
#ifdef _WIN32
        const char *variable = "LOCALAPPDATA";
        const QByteArray given = "C:\\Users\\me\\AppData\\Local";
        const QString fromVariable = QStringLiteral("C:/Users/me/AppData/Local/lumiplex/recovery");
        const QString fallback = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/lumiplex/recovery");
#else
        const char *variable = "XDG_STATE_HOME";
        const QByteArray given = "/var/state/me";
        const QString fromVariable = QStringLiteral("/var/state/me/lumiplex/recovery");
        const QString fallback = QDir::homePath() + "/.local/state/lumiplex/recovery";
#endif
        const QByteArray saved = qgetenv(variable);
        qputenv(variable, given);
        QCOMPARE(RecoveryStore::DefaultFolder(), fromVariable);
        qputenv(variable, "relative/state");   // not absolute: not to be used
        QCOMPARE(RecoveryStore::DefaultFolder(), fallback);
        qunsetenv(variable);
        QCOMPARE(RecoveryStore::DefaultFolder(), fallback);
        if (!saved.isNull())
            qputenv(variable, saved);
    }

    // Made private; a folder open to others or not a folder is refused,
    // and nothing is written there.
    void recoveryFolderIsPrivate_data()
    {
        QTest::addColumn<int>("mode");   // of an existing folder; 0: none yet, -1: a plain file
        QTest::addColumn<bool>("accepted");
        QTest::newRow("made new") << 0 << true;
        QTest::newRow("private") << 0700 << true;
        QTest::newRow("readable by the group") << 0750 << false;
        QTest::newRow("open to all") << 0777 << false;
        QTest::newRow("a file in its place") << -1 << false;
    }
    void recoveryFolderIsPrivate()
    {
        QFETCH(int, mode);
        QFETCH(bool, accepted);
#ifdef _WIN32
        if (mode > 0)
            QSKIP("Windows has no file modes: the folder is private by its place in the user's profile");
#endif
        QTemporaryDir root;
        const QString folder = root.filePath("state/lumiplex/recovery");
        if (mode > 0) {
#ifndef _WIN32
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)) == 0);
#endif
        } else if (mode < 0) {
            QVERIFY(QDir().mkpath(root.filePath("state/lumiplex")));
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        RecoveryStore store(folder);
        QString error;
        QCOMPARE(store.Write("a;0\r\n", QByteArray(), QString(), &error), accepted);
        QCOMPARE(error.isEmpty(), accepted);
        QCOMPARE(store.HasRecovery(), accepted);
        if (accepted) {
#ifndef _WIN32
            QCOMPARE(modeOf(folder), 0700);
#endif
            QCOMPARE(readAll(store.ListPath()), QByteArray("a;0\r\n"));
        } else {
            QVERIFY2(error.contains(folder), qPrintable(error));
            QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 0);
        }
    }

    // Written whole each time, with what is beside the list or without;
    // a save removes it; a running window's recovery is never offered to
    // another.
    void recoveryOfARunningWindow()
    {
        QTemporaryDir root;
        const QString folder = root.filePath("recovery");
        RecoveryStore window(folder);
        QVERIFY(window.Write("first;0\r\n", "{\"format\":1}", QString()));
        const QString sidecar = window.ListPath() + ".json";
        QCOMPARE(readAll(sidecar), QByteArray("{\"format\":1}"));
#ifndef _WIN32
        QCOMPARE(modeOf(sidecar), 0600);   // Windows: private by the folder's place
#endif
        QVERIFY(window.Write("second;1\r\n", QByteArray(), HOME "/show.ll"));
        QCOMPARE(readAll(window.ListPath()), QByteArray("second;1\r\n"));
#ifndef _WIN32
        QCOMPARE(modeOf(window.ListPath()), 0600);
#endif
        QVERIFY(!QFile::exists(sidecar));   // nothing beside the list any more

        RecoveryStore other(folder);
        QVERIFY(other.ClaimOrphans().empty());

        const QString path = window.ListPath();
        window.Remove();
        QVERIFY(!window.HasRecovery());
        QVERIFY(!QFile::exists(path));
        QVERIFY(other.ClaimOrphans().empty());
    }

    // The program killed outright: at the next start its work is offered
    // once, with its file and time; Later keeps it for the start after,
    // Discard deletes it, Restore makes it the new window's own.
    void recoveryAfterACrash_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Restore") << "Restore";
        QTest::newRow("Discard") << "Discard";
        QTest::newRow("Later") << "Later";
    }
    void recoveryAfterACrash()
    {
        QFETCH(QString, answer);
        QTemporaryDir root;
        const QString folder = root.filePath("recovery");
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(crashedWriter(folder));

        RecoveryStore next(folder);
        std::vector<RecoveryEntry> found = next.ClaimOrphans();
        QCOMPARE(found.size(), std::size_t(1));
        const RecoveryEntry entry = found.front();
        QCOMPARE(entry.original, QStringLiteral(HOME "/show.ll"));
        QVERIFY(entry.written >= before && entry.written <= QDateTime::currentDateTime());
        QVERIFY(entry.pid > 0);
        QCOMPARE(readAll(entry.ListPath()), QByteArray("child;1\r\n"));
        QCOMPARE(readAll(entry.SidecarPath()), kChildSidecar);
        QCOMPARE(RecoveryOfferText(entry), "Lumiplex found unsaved work from "
                                               + entry.written.toString("yyyy-MM-dd HH:mm") + " ("
                                               + QDir::toNativeSeparators(HOME "/show.ll") + ").");

        // While one window asks about it, a second one starting does not.
        RecoveryStore second(folder);
        QVERIFY(second.ClaimOrphans().empty());

        if (answer == "Restore") {
            QVERIFY(next.Adopt(entry));
            QCOMPARE(next.ListPath(), entry.ListPath());
            QVERIFY(next.Write("restored;0\r\n", "{}", entry.original));
            QCOMPARE(readAll(entry.ListPath()), QByteArray("restored;0\r\n"));
            QCOMPARE(readAll(entry.SidecarPath()), QByteArray("{}"));
            QVERIFY(second.ClaimOrphans().empty());   // now a running window's
            next.Remove();
            QVERIFY(!QFile::exists(entry.ListPath()));
            QVERIFY(!QFile::exists(entry.SidecarPath()));
        } else if (answer == "Discard") {
            next.Discard(entry);
            QVERIFY(!QFile::exists(entry.ListPath()));
            QVERIFY(!QFile::exists(entry.SidecarPath()));
            QVERIFY(second.ClaimOrphans().empty());
        } else {
            next.Release(entry);
            QVERIFY(QFile::exists(entry.ListPath()));
            QVERIFY(QFile::exists(entry.SidecarPath()));
            const std::vector<RecoveryEntry> again = second.ClaimOrphans();
            QCOMPARE(again.size(), std::size_t(1));
            QCOMPARE(again.front().base, entry.base);
        }
    }

    void recoveryOfANewList()
    {
        RecoveryEntry entry;
        entry.written = QDateTime(QDate(2026, 12, 14), QTime(14, 2, 30));
        QCOMPARE(RecoveryOfferText(entry), QStringLiteral("Lumiplex found unsaved work from 2026-12-14 14:02 (a new list)."));
    }

    // All parts beside the list in one file, read back into it; with
    // nothing to keep there is no file (an old one goes), and a part the
    // file lacks is put as for a new list.
    void sidecarBesideTheList()
    {
        QTemporaryDir dir;
        const QString list = dir.filePath("show.ll");
        FakePart music("music"), holds("holds");
        ListSidecar sidecar;
        sidecar.Add(music);
        sidecar.Add(holds);
        QVERIFY(sidecar.IsEmpty());
        QCOMPARE(ListSidecar::FilePath(list), dir.filePath("show.ll.json"));

        music.state = QJsonObject{{"song", "a.wav"}};
        holds.state = QJsonObject{{"rows", 3}};
        QVERIFY(!sidecar.IsEmpty());
        QString message;
        QVERIFY2(sidecar.Save(list, &message), qPrintable(message));
        QVERIFY(!QFile::exists(list));   // the list file itself is not touched
        QCOMPARE(QJsonDocument::fromJson(readAll(dir.filePath("show.ll.json"))).object(),
                 (QJsonObject{{"format", 1},
                              {"music", QJsonObject{{"song", "a.wav"}, {"folder", dir.path()}}},
                              {"holds", QJsonObject{{"rows", 3}, {"folder", dir.path()}}}}));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"show.ll.json"});

        music.state = QJsonObject();
        holds.state = QJsonObject();
        QCOMPARE(sidecar.Load(list), QStringList());
        QCOMPARE(music.state, (QJsonObject{{"song", "a.wav"}}));
        QCOMPARE(music.putFolder, dir.path());
        QCOMPARE(holds.state, (QJsonObject{{"rows", 3}}));

        // One part with nothing to keep: the file keeps the other alone.
        holds.state = QJsonObject();
        QVERIFY(sidecar.Save(list, &message));
        holds.state = QJsonObject{{"rows", 9}};
        QCOMPARE(sidecar.Load(list), QStringList());
        QVERIFY(holds.state.isEmpty());
        QCOMPARE(music.state, (QJsonObject{{"song", "a.wav"}}));

        // Nothing to keep: no file, which would bring the old music back.
        music.state = QJsonObject();
        QVERIFY(sidecar.Save(list, &message));
        QVERIFY(!QFile::exists(dir.filePath("show.ll.json")));
        music.state = QJsonObject{{"song", "b.wav"}};
        QCOMPARE(sidecar.Load(list), QStringList());
        QVERIFY(music.state.isEmpty());

        // A file beside the list that cannot be written: said, and false.
        music.state = QJsonObject{{"song", "a.wav"}};
        holds.state = QJsonObject{{"rows", 3}};
        QVERIFY(!sidecar.Save(dir.filePath("gone/show.ll"), &message));
        QVERIFY2(message.startsWith("The music and the holds could not be kept beside the list: show.ll.json ("),
                 qPrintable(message));
    }

    // A show.ll.music.json of an older version is read while the list has
    // no show.ll.json; beside one it is never read; and Save takes it
    // away, so it cannot come back once the list keeps nothing.
    void sidecarOfAnOlderVersion()
    {
        QTemporaryDir dir;
        const QString list = dir.filePath("show.ll");
        const QString older = dir.filePath("show.ll.music.json");
        QCOMPARE(ListSidecar::PartPath(list, "music"), older);
        auto writeOlder = [&] {
            QFile file(older);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"song": "old.wav"})");
        };
        writeOlder();
        FakePart music("music"), holds("holds");
        ListSidecar sidecar;
        sidecar.Add(music);
        sidecar.Add(holds);
        holds.state = QJsonObject{{"rows", 2}};
        QCOMPARE(sidecar.Load(list), QStringList());
        QCOMPARE(music.state, (QJsonObject{{"song", "old.wav"}}));
        QVERIFY(holds.state.isEmpty());   // older versions kept no holds

        // Saved: one file with both parts, the older one gone.
        music.state = QJsonObject{{"song", "new.wav"}};
        holds.state = QJsonObject{{"rows", 2}};
        QString message;
        QVERIFY2(sidecar.Save(list, &message), qPrintable(message));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"show.ll.json"});

        // Written again beside the new file (by an older version): not read.
        writeOlder();
        QCOMPARE(sidecar.Load(list), QStringList());
        QCOMPARE(music.state, (QJsonObject{{"song", "new.wav"}}));

        // Saved with nothing to keep: both go.
        music.state = QJsonObject();
        holds.state = QJsonObject();
        QVERIFY2(sidecar.Save(list, &message), qPrintable(message));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(sidecar.Load(list), QStringList());
        QVERIFY(music.state.isEmpty());
    }

    // A list named so that another program's file (or a later version's)
    // is where its own would be: that file is never written over or
    // removed; with something to keep, Save says so and fails. A file of
    // ours that no longer reads is written anew.
    void sidecarLeavesOtherFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("ours");
        QTest::addRow("another program's") << QByteArray(R"({"name": "config", "version": 3})") << false;
        QTest::addRow("a later version's") << QByteArray(R"({"format": 2, "holds": {}})") << false;
        QTest::addRow("an array") << QByteArray("[1, 2]") << false;
        QTest::addRow("ours, damaged") << QByteArray(R"({"format": 1, "holds": {"holds": [1,)") << true;
    }
    void sidecarLeavesOtherFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, ours);
        QTemporaryDir dir;
        const QString list = dir.filePath("config");
        const QString beside = dir.filePath("config.json");
        auto write = [&] {
            QFile file(beside);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        };
        FakePart music("music");
        ListSidecar sidecar;
        sidecar.Add(music);

        // Nothing to keep: a file of ours goes, another stays.
        write();
        QString message;
        QVERIFY2(sidecar.Save(list, &message), qPrintable(message));
        QCOMPARE(QFile::exists(beside), !ours);
        if (!ours)
            QCOMPARE(readAll(beside), content);

        // Something to keep: written over a file of ours; another is left,
        // and Save says why the music is not kept. An older version's file
        // goes only once the music is kept anew.
        write();
        {
            QFile older(dir.filePath("config.music.json"));
            QVERIFY(older.open(QIODevice::WriteOnly));
            older.write(R"({"song": "old.wav"})");
        }
        music.state = QJsonObject{{"song", "a.wav"}};
        const bool saved = sidecar.Save(list, &message);
        QCOMPARE(saved, ours);
        QCOMPARE(QFile::exists(dir.filePath("config.music.json")), !ours);
        if (ours) {
            QCOMPARE(QJsonDocument::fromJson(readAll(beside)).object().value("music").toObject().value("song"),
                     QJsonValue("a.wav"));
        } else {
            QCOMPARE(readAll(beside), content);
            QCOMPARE(message, QStringLiteral("The music could not be kept beside the list: config.json is not a "
                                             "file of this program, and is left as it is"));
        }
    }

    // A file beside the list that is not one of ours is ignored with a
    // word in the status bar; its parts are as for a new list. The same for
    // the one file of all parts and for the file of an older version.
    void sidecarIgnored_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");   // no JSON: the parser's own reason follows
        for (const QString file : {"show.ll.json", "show.ll.music.json"}) {
            const QString ignored = "Ignored " + file + ": ";
            const bool whole = file == "show.ll.json";
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", qPrintable(file), name) << file;
            };
            row("empty") << QByteArray() << ignored;
            row("not JSON") << QByteArray("Element0;1;0\r\n") << ignored;
            row("cut off") << QByteArray(whole ? R"({"format": 1, "music": {"song": "a.wav", "beatsMs": [1, 2)"
                                                : R"({"song": "a.wav", "beatsMs": [1, 2)")
                            << ignored;
            row("an array") << QByteArray("[1, 2, 3]") << ignored + "it is not a file of this program";
            row("refused by its part")
                << QByteArray(whole ? R"({"format": 1, "music": {"bad": 1}})" : R"({"bad": 1})")
                << (whole ? "Ignored the music in show.ll.json: it is bad" : ignored + "it is bad");
        }
        QTest::addRow("show.ll.json: another format") << "show.ll.json" << QByteArray(R"({"format": 2, "music": {}})")
                                                      << "Ignored show.ll.json: it is not a file of this program";
    }
    void sidecarIgnored()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QFile beside(dir.filePath(file));
        QVERIFY(beside.open(QIODevice::WriteOnly));
        beside.write(content);
        beside.close();
        FakePart music("music"), holds("holds");
        music.state = QJsonObject{{"song", "old.wav"}};
        holds.state = QJsonObject{{"rows", 2}};
        ListSidecar sidecar;
        sidecar.Add(music);
        sidecar.Add(holds);
        const QStringList said = sidecar.Load(dir.filePath("show.ll"));
        QCOMPARE(said.size(), 1);
        if (message.endsWith(": "))
            QVERIFY2(said.first().startsWith(message) && said.first().size() > message.size(), qPrintable(said.first()));
        else
            QCOMPARE(said.first(), message);
        QVERIFY(music.state.isEmpty());
        QVERIFY(holds.state.isEmpty());
    }

    // All parts in one document, as the recovery keeps them: back whole;
    // a part it lacks, or no file at all, is put as for a new list.
    void sidecarWhole()
    {
        QTemporaryDir dir;
        FakePart music("music"), holds("holds");
        ListSidecar sidecar;
        sidecar.Add(music);
        sidecar.Add(holds);
        music.state = QJsonObject{{"song", "a.wav"}};
        const QByteArray whole = sidecar.WholeText("/recovery");
        QCOMPARE(QJsonDocument::fromJson(whole).object(),
                 (QJsonObject{{"format", 1}, {"music", QJsonObject{{"song", "a.wav"}, {"folder", "/recovery"}}}}));

        const QString path = dir.filePath("list-1.ll.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(whole);
        file.close();
        music.state = QJsonObject();
        holds.state = QJsonObject{{"rows", 2}};
        QCOMPARE(sidecar.PutWhole(path, "/elsewhere"), QStringList());
        QCOMPARE(music.state, (QJsonObject{{"song", "a.wav"}}));
        QCOMPARE(music.putFolder, QStringLiteral("/elsewhere"));
        QVERIFY(holds.state.isEmpty());

        QCOMPARE(sidecar.PutWhole(dir.filePath("none.ll.json"), "/x"), QStringList());
        QVERIFY(music.state.isEmpty());

        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"format":2,"music":{"song":"b.wav"}})");
        file.close();
        music.state = QJsonObject{{"song", "a.wav"}};
        QCOMPARE(sidecar.PutWhole(path, "/x"),
                 QStringList{"Ignored list-1.ll.json: it is not a file of this program"});
        QVERIFY(music.state.isEmpty());
    }

    // The interval between writes, as set (decimals too); anything that is
    // no sensible interval leaves the usual 30 s.
    void recoveryInterval_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<int>("ms");
        QTest::newRow("not set") << QVariant() << 30000;
        QTest::newRow("5 s") << QVariant(QStringLiteral("5")) << 5000;
        QTest::newRow("a fraction") << QVariant(QStringLiteral("0.25")) << 250;
        QTest::newRow("an hour") << QVariant(QStringLiteral("3600")) << 3'600'000;
        QTest::newRow("zero would be never") << QVariant(QStringLiteral("0")) << 30000;
        QTest::newRow("negative") << QVariant(QStringLiteral("-5")) << 30000;
        QTest::newRow("more than an hour") << QVariant(QStringLiteral("3601")) << 30000;
        QTest::newRow("not a number") << QVariant(QStringLiteral("soon")) << 30000;
    }
    void recoveryInterval()
    {
        QFETCH(QVariant, setting);
        QFETCH(int, ms);
        QTemporaryDir root;
        QSettings settings(root.filePath("lumiplex.conf"), QSettings::IniFormat);
        if (setting.isValid())
            settings.setValue("recovery/intervalSeconds", setting);
        QCOMPARE(RecoveryIntervalMs(settings), ms);
    }

    // What the answers do when a file is opened over restored work.
    void restoredWorkNote()
    {
        // Paths as the system writes them.
        const QString show = QDir::toNativeSeparators(HOME "/show.ll");
        QCOMPARE(RestoredWorkNote(HOME "/show.ll", HOME "/show.ll"),
                 "You restored unsaved work of " + show + "; it is not saved yet.\r\n"
                 "Save overwrites " + show + " with the restored work, then opens " + show + ".\r\n"
                 "Discard throws the restored work away and opens " + show + ".\r\n"
                 "Cancel keeps the restored work and does not open " + show + ".");
        const QString other = QDir::toNativeSeparators(TEMP "/%1 b.ll");
        QCOMPARE(RestoredWorkNote(QString(), TEMP "/%1 b.ll"),
                 "You restored unsaved work of a new list; it is not saved yet.\r\n"
                 "Save asks where to keep the restored work, then opens " + other + ".\r\n"
                 "Discard throws the restored work away and opens " + other + ".\r\n"
                 "Cancel keeps the restored work and does not open " + other + ".");
    }

    // First write one interval after the first change, again after each
    // interval with changes, none after an interval without; none once saved.
    void recoveryTiming()
    {
        const int interval = 200;
        int writes = 0;
        RecoveryTimer timer(interval);
        connect(&timer, &RecoveryTimer::WriteDue, this, [&writes] { ++writes; });
        QTest::qWait(interval * 2);
        QCOMPARE(writes, 0);   // nothing unsaved

        timer.Changed();
        QTest::qWait(interval / 2);
        timer.Changed();       // more changes do not put the first write off
        QCOMPARE(writes, 0);
        QTRY_COMPARE_WITH_TIMEOUT(writes, 1, interval * 3);
        timer.Changed();
        QTRY_COMPARE_WITH_TIMEOUT(writes, 2, interval * 3);
        QTest::qWait(interval * 3);   // no change since: no write
        QCOMPARE(writes, 2);
        QVERIFY(!timer.IsPending());

        timer.Changed();
        timer.Saved();
        QVERIFY(!timer.IsPending());
        QTest::qWait(interval * 2);
        QCOMPARE(writes, 2);
        QCOMPARE(RecoveryTimer::kIntervalMs, 30000);
    }

    void recentLists()
    {
        QTemporaryDir root;
        QSettings settings(root.filePath("lumiplex.conf"), QSettings::IniFormat);
        RecentLists recent(&settings);
        QVERIFY(recent.Files().isEmpty());
        QStringList made;
        for (int i = 0; i < 10; ++i) {
            made << root.filePath(QStringLiteral("list%1.ll").arg(i));
            QFile file(made.last());
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        for (const QString &file : made)
            recent.Add(file);
        QCOMPARE(recent.Files().size(), RecentLists::kMax);
        QCOMPARE(recent.Files().first(), made[9]);
        QCOMPARE(recent.Files().last(), made[2]);

        recent.Add(made[5]);   // used again: first, and only once
        QCOMPARE(recent.Files().mid(0, 3), (QStringList{made[5], made[9], made[8]}));
        QCOMPARE(recent.Files().count(made[5]), 1);
        QCOMPARE(recent.Files().size(), RecentLists::kMax);

        // A relative name is kept as the file it means.
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(root.path());
        recent.Add("list3.ll");
        QDir::setCurrent(cwd);
        QCOMPARE(recent.Files().first(), made[3]);

        QVERIFY(QFile::remove(made[9]));
        QVERIFY(QFile::remove(made[8]));
        QCOMPARE(recent.DropGone(), (QStringList{made[9], made[8]}));
        QVERIFY(!recent.Files().contains(made[9]));
        QCOMPARE(recent.DropGone(), QStringList());
        recent.Remove(made[3]);
        QVERIFY(!recent.Files().contains(made[3]));

        // Kept between runs, with the window's size.
        KeepWindowSize(settings, QSize(900, 700));
        settings.sync();
        QSettings reread(root.filePath("lumiplex.conf"), QSettings::IniFormat);
        QCOMPARE(RecentLists(&reread).Files(), recent.Files());
        QCOMPARE(KeptWindowSize(reread), QSize(900, 700));
        QSettings fresh(root.filePath("none.conf"), QSettings::IniFormat);
        QVERIFY(!KeptWindowSize(fresh).isValid());
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("textStart");
        const int run = int(StartRequest::Action::Run);
        const int print = int(StartRequest::Action::Print);
        const int fail = int(StartRequest::Action::Fail);
        QTest::newRow("nothing") << QStringList{"lumiplex"} << run << "" << "";
        QTest::newRow("a file") << QStringList{"lumiplex", HOME "/show.ll"} << run << HOME "/show.ll" << "";
        QTest::newRow("a relative file") << QStringList{"lumiplex", "show.ll"} << run
                                         << QDir::current().absoluteFilePath("show.ll") << "";
        QTest::newRow("a file: URL") << QStringList{"lumiplex", FILE_URL_HOME "/my%20show.ll"} << run
                                     << HOME "/my show.ll" << "";
        QTest::newRow("a file after --") << QStringList{"lumiplex", "--", TEMP "/-odd.ll"} << run << TEMP "/-odd.ll" << "";
#ifdef _WIN32
        QTest::newRow("backslashes") << QStringList{"lumiplex", "C:\\Users\\me\\show.ll"} << run << HOME "/show.ll" << "";
#endif
        QTest::newRow("--help") << QStringList{"lumiplex", "--help"} << print << "" << "Usage: lumiplex [options] [FILE]";
        QTest::newRow("-h") << QStringList{"lumiplex", "-h", "show.ll"} << print << "" << "Usage: lumiplex";
        QTest::newRow("--version") << QStringList{"lumiplex", "--version"} << print << ""
                                   << "lumiplex " LUMIPLEX_APP_VERSION "\n";
        QTest::newRow("two files") << QStringList{"lumiplex", "a.ll", "b.ll"} << fail << ""
                                   << "lumiplex: give one file at most\nUsage:";
        QTest::newRow("unknown option") << QStringList{"lumiplex", "--fast"} << fail << ""
                                        << "lumiplex: Unknown option 'fast'.\nUsage:";
        QTest::newRow("a remote URL") << QStringList{"lumiplex", "file://host/x.ll"} << fail << ""
                                      << "lumiplex: file://host/x.ll is not a local file";
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QString, file);
        QFETCH(QString, textStart);
        const StartRequest request = ReadCommandLine(arguments);
        QCOMPARE(int(request.action), action);
        QCOMPARE(request.file, file);
        if (textStart.isEmpty())
            QCOMPARE(request.text, QString());
        else
            QVERIFY2(request.text.startsWith(textStart), qPrintable(request.text));
        QCOMPARE(ExitCode(request), action == int(StartRequest::Action::Fail) ? 2 : 0);
    }

    void imageOrList_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("image");
        QTest::newRow("list") << "/x/show.ll" << false;
        QTest::newRow("PNG") << "/x/wave.png" << true;
        QTest::newRow("upper case BMP") << "/x/WAVE.BMP" << true;
        QTest::newRow("no suffix") << "/x/show" << false;
        QTest::newRow("text") << "/x/show.txt" << false;
    }
    void imageOrList()
    {
        QFETCH(QString, path);
        QFETCH(bool, image);
        QCOMPARE(IsImageFile(path), image);
    }
};

int main(int argc, char *argv[])
{
    const QString childFolder = qEnvironmentVariable(kChildFolder);
    if (!childFolder.isEmpty())
        return recoveryChild(childFolder);
    QGuiApplication app(argc, argv);
    DocumentTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_document.moc"
