#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for.
struct StartRequest
{
    enum class Action { Run, Print, Fail };
    Action action = Action::Run;
    QString text;   // Print: for standard output; Fail: the complaint with the usage, for standard error
    QString file;   // Run: an absolute path to open at start, or empty
};

// Reads `lumiplex [--help] [--version] [FILE]` (arguments as
// QCoreApplication::arguments() gives them, the program first). A FILE may
// also be given as a file: URL, as file managers do.
StartRequest ReadCommandLine(const QStringList &arguments);

// The exit code that goes with a request that ends the program at once.
inline int ExitCode(const StartRequest &request)
{
    return request.action == StartRequest::Action::Fail ? 2 : 0;
}

// Whether a file to open is an image for Load Image rather than a list:
// by its suffix, among the formats this Qt reads (".ll" and anything
// unknown is a list). Needs the application object.
bool IsImageFile(const QString &path);
