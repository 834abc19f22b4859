// The files that make the program installable agree with the build and with
// each other: one id for desktop file, icon, metainfo and the running program;
// the metainfo's newest release is this version; the icons are what they say.
#include "app/DesktopIdentity.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <map>

namespace {

const QString kData = QStringLiteral(LUMIPLEX_SOURCE_DIR "/data/");
const QString kId = QString::fromLatin1(kDesktopId);

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The keys of the [Desktop Entry] group.
std::map<QString, QString> desktopEntry(const QString &path)
{
    std::map<QString, QString> keys;
    bool inEntry = false;
    for (const QByteArray &raw : readAll(path).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'['))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.contains(u'='))
            keys[line.section(u'=', 0, 0).trimmed()] = line.section(u'=', 1).trimmed();
    }
    return keys;
}

// Each element path (e.g. "component/releases/release") with the text and
// attributes of its first occurrence.
struct XmlFirst
{
    std::map<QString, QString> text;
    std::map<QString, QXmlStreamAttributes> attributes;
};

XmlFirst readXml(const QString &path, QString *error)
{
    XmlFirst first;
    QXmlStreamReader xml(readAll(path));
    QStringList stack;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            stack << xml.name().toString();
            const QString where = stack.join(u'/');
            if (!first.attributes.count(where)) {
                first.attributes[where] = xml.attributes();
                first.text[where] = QString();
            }
        } else if (xml.isCharacters() && !stack.isEmpty()) {
            const QString where = stack.join(u'/');
            if (first.text[where].isEmpty())
                first.text[where] = xml.text().trimmed().toString();
        } else if (xml.isEndElement()) {
            stack.removeLast();
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return first;
}

} // namespace

class TestDesktopFiles : public QObject
{
    Q_OBJECT

private slots:
    void icons_data()
    {
        QTest::addColumn<int>("size");
        for (int size : {16, 24, 32, 48, 128, 256})
            QTest::addRow("%d px", size) << size;
    }

    // Each installed PNG has its size and is drawn (not blank), and the
    // window's icon shows exactly that picture at that size.
    void icons()
    {
        QFETCH(int, size);
        const QString file = kData + QStringLiteral("icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kId);
        // Compared premultiplied, as a pixmap holds it.
        const QImage installed = QImage(file).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY2(!installed.isNull(), qPrintable(file));
        QCOMPARE(installed.size(), QSize(size, size));
        QCOMPARE(qAlpha(installed.pixel(size / 2, size / 2)), 255);
        QCOMPARE(qAlpha(installed.pixel(0, 0)), 0);   // rounded corner

        const QIcon icon = ApplicationIcon();
        QVERIFY(icon.availableSizes().contains(QSize(size, size)));
        QCOMPARE(icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 installed);
        QVERIFY(QFile::exists(kData + QStringLiteral("icons/hicolor/scalable/apps/%1.svg").arg(kId)));
    }

    // lumiplex.exe's icon holds the same pictures, each size Windows asks
    // for (16 to 32 in lists and title bars, 48 and 256 in Explorer).
    void windowsIcon()
    {
        QFile ico(kData + QStringLiteral("windows/lumiplex.ico"));
        QVERIFY(ico.open(QIODevice::ReadOnly));
        const QByteArray data = ico.readAll();
        auto word = [&data](int at) { return int(uchar(data[at])) | int(uchar(data[at + 1])) << 8; };
        auto dword = [&](int at) { return qint64(word(at)) | qint64(word(at + 2)) << 16; };
        QCOMPARE(word(0), 0);
        QCOMPARE(word(2), 1);   // an icon, not a cursor
        QList<int> sizes;
        for (int i = 0; i < word(4); ++i) {
            const int entry = 6 + 16 * i;
            const int size = uchar(data[entry]) == 0 ? 256 : uchar(data[entry]);
            sizes << size;
            const QByteArray picture = data.mid(int(dword(entry + 12)), int(dword(entry + 8)));
            QFile png(kData + QStringLiteral("icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kId));
            QVERIFY2(png.open(QIODevice::ReadOnly), qPrintable(png.fileName()));
            QVERIFY2(picture == png.readAll(), qPrintable(QStringLiteral("%1 px differs from its PNG").arg(size)));
        }
        QCOMPARE(sizes, (QList<int>{16, 24, 32, 48, 128, 256}));
    }

    void desktopEntry()
    {
        auto keys = ::desktopEntry(kData + kId + QStringLiteral(".desktop"));
        QCOMPARE(keys[QStringLiteral("Type")], QStringLiteral("Application"));
        QCOMPARE(keys[QStringLiteral("Icon")], kId);
        // A file opened from the file manager comes as the one argument.
        QCOMPARE(keys[QStringLiteral("Exec")], QStringLiteral(LUMIPLEX_PROGRAM " %f"));
        QCOMPARE(keys[QStringLiteral("MimeType")], QStringLiteral("application/x-lumiplex-list;"));
        QCOMPARE(keys[QStringLiteral("Terminal")], QStringLiteral("false"));
        // What X11 desktops match the window by: Qt names its class after the program.
        QCOMPARE(keys[QStringLiteral("StartupWMClass")], QStringLiteral(LUMIPLEX_PROGRAM));
    }

    void metainfo()
    {
        QString error;
        XmlFirst xml = readXml(kData + kId + QStringLiteral(".metainfo.xml"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(xml.text["component/id"], kId);
        QCOMPARE(xml.attributes["component/launchable"].value(QLatin1String("type")).toString(),
                 QStringLiteral("desktop-id"));
        QCOMPARE(xml.text["component/launchable"], kId + QStringLiteral(".desktop"));
        QCOMPARE(xml.text["component/provides/binary"], QStringLiteral(LUMIPLEX_PROGRAM));

        // Releases are listed newest first; the newest is the version built.
        const QXmlStreamAttributes release = xml.attributes["component/releases/release"];
        QCOMPARE(release.value(QLatin1String("version")).toString(), QStringLiteral(LUMIPLEX_VERSION));
        QVERIFY(!release.value(QLatin1String("date")).isEmpty());

        // The license it names is the one the sources carry.
        // GPL-3.0-or-later, as aubio (beat detection) asks of the whole program.
        QCOMPARE(xml.text["component/project_license"], QStringLiteral("GPL-3.0-or-later"));
        const QByteArray license = readAll(QStringLiteral(LUMIPLEX_SOURCE_DIR "/LICENSE"));
        QVERIFY(license.contains("SPDX-License-Identifier: GPL-3.0-or-later"));
        QVERIFY(license.contains("GNU GENERAL PUBLIC LICENSE\n                       Version 3, 29 June 2007"));
        QVERIFY(license.contains("END OF TERMS AND CONDITIONS"));
    }

    void mimeTypeFile()
    {
        QString error;
        XmlFirst xml = readXml(kData + kId + QStringLiteral(".mime.xml"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(xml.attributes["mime-info/mime-type"].value(QLatin1String("type")).toString(),
                 QStringLiteral("application/x-lumiplex-list"));
        QCOMPARE(xml.text["mime-info/mime-type/comment"], QStringLiteral("Lumiplex laser list"));
        QCOMPARE(xml.attributes["mime-info/mime-type/sub-class-of"].value(QLatin1String("type")).toString(),
                 QStringLiteral("text/plain"));
        QCOMPARE(xml.attributes["mime-info/mime-type/glob"].value(QLatin1String("pattern")).toString(),
                 QStringLiteral("*.ll"));
    }

    // As a desktop sees it once the package is installed: the MIME database
    // built with our type, in a data folder of the test's own, names a .ll
    // file by it (and still a text file as text).
    void mimeTypeAsDesktopsSeeIt()
    {
        const QString update = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
        const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        if (update.isEmpty() || query.isEmpty())
            QSKIP("needs update-mime-database (shared-mime-info) and xdg-mime (xdg-utils)");
        if (QStandardPaths::findExecutable(QStringLiteral("mimetype")).isEmpty())
            QSKIP("needs mimetype (libfile-mimeinfo-perl): without it xdg-mime asks file(1), "
                  "which knows no installed types");
        QTemporaryDir home;
        const QString packages = home.filePath(QStringLiteral("mime/packages"));
        QVERIFY(QDir().mkpath(packages));
        QVERIFY(QFile::copy(kData + kId + QStringLiteral(".mime.xml"), packages + u'/' + kId + QStringLiteral(".xml")));

        // Only what a bare session has: no desktop to ask instead.
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
        auto run = [&env](const QString &program, const QStringList &arguments, QByteArray *out) {
            QProcess process;
            process.setProcessEnvironment(env);
            process.start(program, arguments);
            if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
                return false;
            *out = process.readAllStandardOutput().trimmed();
            return process.exitCode() == 0;
        };
        QByteArray out;
        QVERIFY2(run(update, {home.filePath(QStringLiteral("mime"))}, &out), out.constData());

        const QString list = home.filePath(QStringLiteral("show.ll"));
        const QString text = home.filePath(QStringLiteral("notes.txt"));
        for (const QString &path : {list, text}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Element0" + QByteArray(";0").repeated(100) + "\r\n");
        }
        QVERIFY(run(query, {QStringLiteral("query"), QStringLiteral("filetype"), list}, &out));
        QCOMPARE(out, QByteArray("application/x-lumiplex-list"));
        QVERIFY(run(query, {QStringLiteral("query"), QStringLiteral("filetype"), text}, &out));
        QCOMPARE(out, QByteArray("text/plain"));
    }
};

QTEST_MAIN(TestDesktopFiles)
#include "tst_desktopfiles.moc"
