/*
 * Turns the program's arguments into one request to run, print or fail, and tells image files from
 * lists by suffix. Nothing is printed and the program is not ended here: the caller acts on the
 * request. Options are looked at before files, and a file comes out as an absolute path.
 */
#include "CommandLine.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

#ifndef LUMIPLEX_APP_VERSION
#define LUMIPLEX_APP_VERSION "unknown"
#endif

static QString Usage()
{
    return QStringLiteral(
        "Usage: lumiplex [options] [FILE]\n"
        "Draws line patterns and plays them on a home-built laser projector.\n"
        "\n"
        "Options:\n"
        "  -h, --help     Show this help and exit.\n"
        "  -v, --version  Show the version and exit.\n"
        "\n"
        "Arguments:\n"
        "  FILE           A laser list (.ll) to open, an image 100 pixels wide\n"
        "                 to make a list from, or a song to play the list to.\n");
}

StartRequest ReadCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // With this mode "-help" is read as "--help", not as the letters h, e, l and p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A list, an image or a song to open."));

    StartRequest request;
    // Returns a copy of the request with the reason and the whole usage in it, so each failing
    // check can return it directly.
    auto fail = [&request](const QString &why) {
        request.action = StartRequest::Action::Fail;
        request.text = QStringLiteral("lumiplex: ") + why + u'\n' + Usage();
        return request;
    };
    // parse() only records an error, where process() would print it and exit by itself.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    // Help wins over version, and both over the file checks: "--help a b" prints the help and does
    // not complain about two files.
    if (parser.isSet(help)) {
        request.action = StartRequest::Action::Print;
        request.text = Usage();
        return request;
    }
    if (parser.isSet(version)) {
        request.action = StartRequest::Action::Print;
        request.text = QStringLiteral("lumiplex " LUMIPLEX_APP_VERSION "\n");
        return request;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return fail(QStringLiteral("give one file at most"));
    if (files.size() == 1) {
        QString file = files.constFirst();
        if (file.startsWith(QLatin1String("file:"))) {
            const QUrl url(file);
            const QString host = url.host();
            if (!url.isLocalFile() || !(host.isEmpty() || host == QLatin1String("localhost")))
                return fail(QStringLiteral("%1 is not a local file").arg(file));
            file = url.toLocalFile();
        }
        // Checked after the URL is converted, so a URL that yields no path is refused as well.
        if (file.isEmpty())
            return fail(QStringLiteral("the file name is empty"));
        request.file = QFileInfo(file).absoluteFilePath();
    }
    return request;
}

bool IsImageFile(const QString &path)
{
    // Lower case and bytes, to match the format names Qt lists: "A.PNG" gives "png".
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toUtf8();
    if (suffix.isEmpty() || suffix == "ll")
        return false;
    return QImageReader::supportedImageFormats().contains(suffix);
}
