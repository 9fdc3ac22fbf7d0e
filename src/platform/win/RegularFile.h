// Reading a file that outside data names: only a regular file, opened
// without blocking and checked on the open handle (a FIFO, device or folder
// of that name never stalls or floods the read), and at most a given number
// of bytes.
#pragma once

#include <QByteArray>
#include <QString>

enum class TRegularRead {
    Ok,
    OpenFailed,  // missing, no permission, ...
    NotRegular,  // a folder, FIFO, device or socket
    TooLarge,    // more than the bound
    ReadFailed,
};

// The whole file into bytes; on failure reason holds the system's or our
// own words ("It is not a regular file.").
TRegularRead ReadRegularFileBytes(const QString &path, qint64 maxBytes, QByteArray &bytes, QString &reason);

// The first headBytes bytes of a regular file of any size (all of a
// smaller one), opened and read as above.
TRegularRead ReadRegularFileHead(const QString &path, qint64 headBytes, QByteArray &bytes, QString &reason);

// Opens a regular file of at most maxBytes bytes for reading, without
// blocking; returns its descriptor (the caller closes it), or -1 with
// result and reason saying why. *size receives its size when given.
int OpenRegularFile(const QString &path, qint64 maxBytes, TRegularRead &result, QString &reason,
                    qint64 *size = nullptr);

// A regular file (links followed) of at most maxBytes bytes.
bool IsRegularFileWithin(const QString &path, qint64 maxBytes);
