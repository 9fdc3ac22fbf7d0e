// Deleting the temporary files of the record browser (page XML and HTML,
// memo pictures and style sheets). A list of such files travels with a
// page and may have been changed on its way; whatever it names, only a
// file this program made is ever removed.
#pragma once

#include <QString>

// Removes Path when it is a regular file (not a link, not a folder)
// directly inside the program's temporary folder (DefaultTempFolder) whose
// name begins as MakeTempFileName names its files. Anything else is left
// alone; False then, and when the removal fails.
bool DeleteOwnTempFile(const QString &Path);
