#pragma once

#include <QString>

// What a file given to open (dropped, named on the command line) is, so
// that it is opened the way its own dialog would open it.
enum class FileKind { List, Image, Song, Folder, Other };

// A folder is a folder, whatever its name. A file by the name's suffix
// where it names one of them (".ll", an image format this Qt reads, a song
// format the Music dialog offers); otherwise by what the file holds. A
// file that cannot be read counts as a list: opening it then says why.
FileKind KindOfFile(const QString &path);
