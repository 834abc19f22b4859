#pragma once

#include <QString>

// Where the file dialogs open: the folder of the file last chosen in any of
// them, kept between runs; the first time, or when that folder is gone,
// Documents (the home folder where there is no Documents folder).
QString DialogFolder();
// Notes the folder of a file chosen in a dialog.
void KeepDialogFolder(const QString &chosenFile);
