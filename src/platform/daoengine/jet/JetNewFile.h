// JetNewFile: a new database file written whole, never over another file.
//
// The bytes go to a temporary file in the target's folder, created with
// mode 0666 so that the umask (and a default ACL of the folder) gives the
// file its permissions as for any other new file. Written and flushed to
// disk, it takes the target's name only if no file of that name exists:
// renamed with RENAME_NOREPLACE, or hard-linked and unlinked where the
// file system lacks that rename. An existing file, even one that appears
// meanwhile, is refused and left as it is; any failure removes the
// temporary file, so the target is either absent or complete.
//
//   QString why;
//   if (!JetWriteNewFile(path, bytes, &why)) ... // nothing was created
//
// May call: DaoFileIo (file calls), Qt Core.
#pragma once

#include <QByteArray>
#include <QString>

// False and *why (what failed, on which file) when the file was not made.
bool JetWriteNewFile(const QString &path, const QByteArray &bytes, QString *why);
