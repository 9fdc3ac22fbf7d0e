#include "browse/pages/BrowseTempFiles.h"

#include "core/OrbConfigProcs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool DeleteOwnTempFile(const QString &Path)
{
    if (Path.isEmpty())
        return false;
    const QFileInfo file(Path);
    if (file.isSymLink() || !file.isFile() || !file.fileName().startsWith(QLatin1String("VEK")))
        return false;
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    const QString temp = QFileInfo(DefaultTempFolder()).canonicalFilePath();
    if (folder.isEmpty() || folder != temp)
        return false;
    return QFile::remove(file.absoluteFilePath());
}
