/*
 * Writes a whole database image to a new path and never replaces a file that is already there.
 * JetWriteNewFile first refuses a name that exists. It then writes and flushes the bytes into a
 * temporary file with a random name in the same folder, and gives that file the target's name
 * through linkWithoutReplacing(). Finally it flushes the folder so the new name is on disk. Once
 * the temporary file exists, every failure removes it.
 */
#include "platform/daoengine/jet/JetNewFile.h"

#include "platform/daoengine/DaoFileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using daofileio::Kind;

// The system's text for an errno value.
QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Stores the message only when why is given and always returns false.
bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

// Gives the temporary file the target's name unless that name is taken.
// 0 or the errno of the failure (EEXIST: the name is taken).
int linkWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    // With RENAME_NOREPLACE the rename fails with EEXIST instead of replacing an existing target.
    if (daofileio::Rename(Kind::Database, from.constData(), to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only errors saying the flag is unsupported fall back to link. Any other error, EEXIST
    // included, is returned as it is.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // link also refuses a name that exists, again with EEXIST.
    if (daofileio::Link(Kind::Database, from.constData(), to.constData()) != 0)
        return errno;
    // After the link, both names refer to the same file; removing the temporary name leaves only
    // the target.
    daofileio::Unlink(Kind::Database, from.constData());
    return 0;
}

}  // namespace

bool JetWriteNewFile(const QString &path, const QByteArray &bytes, QString *why)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    struct stat st {};
    // lstat is used so that a symbolic link at the name also counts as an existing file.
    if (daofileio::Lstat(Kind::Database, target.constData(), &st) == 0)
        return fail(why, QStringLiteral("Cannot create \"%1\": a file of that name exists already; it was left as it "
                                        "is.")
                             .arg(shown));
    const QString folder = info.absolutePath();
    QByteArray temporary;
    int fd = -1;
    // Up to 100 random names are tried. O_EXCL and O_NOFOLLOW mean no existing file or link is
    // ever opened, and only EEXIST leads to another attempt.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        const QString suffix = QString::number(QRandomGenerator::system()->generate(), 16);
        temporary = QFile::encodeName(QStringLiteral("%1/%2.new-%3").arg(folder, info.fileName(), suffix));
        fd = daofileio::Open(Kind::Database, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail(why, QStringLiteral("Cannot create \"%1\": no file can be made in its folder: %2. Nothing was "
                                        "created.")
                             .arg(shown, errnoText(errno)));
    // Closes the descriptor if it is still open and removes the temporary file before reporting
    // the failed step.
    auto abandon = [&](const QString &step, int err) {
        if (fd >= 0)
            ::close(fd);
        daofileio::Unlink(Kind::Database, temporary.constData());
        return fail(why, QStringLiteral("Cannot create \"%1\": %2: %3. Nothing was created.")
                             .arg(shown, step, errnoText(err)));
    };
    if (!daofileio::WriteAt(Kind::Database, fd, bytes.constData(), size_t(bytes.size()), 0))
        return abandon(QStringLiteral("writing failed"), errno);
    if (daofileio::Sync(Kind::Database, fd) != 0)
        return abandon(QStringLiteral("writing to disk failed"), errno);
    // fd is set to -1 straight away so that abandon() does not close it a second time. A failing
    // close is still reported as a write failure.
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return abandon(QStringLiteral("writing failed"), errno);
    // EEXIST here means a file appeared at the target after the lstat check above.
    if (const int err = linkWithoutReplacing(temporary, target); err != 0) {
        daofileio::Unlink(Kind::Database, temporary.constData());
        if (err == EEXIST)
            return fail(why, QStringLiteral("Cannot create \"%1\": a file of that name appeared meanwhile; it was "
                                            "left as it is.")
                                 .arg(shown));
        return fail(why, QStringLiteral("Cannot create \"%1\": %2. Nothing was created.").arg(shown, errnoText(err)));
    }
    // The new name itself on disk.
    daofileio::SyncFolder(QFile::encodeName(folder).constData());
    return true;
}
