#include "platform/win/RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString TooLargeReason(qint64 maxBytes)
{
    return QStringLiteral("It is larger than %1 bytes.").arg(maxBytes);
}

} // namespace

int OpenRegularFile(const QString &path, qint64 maxBytes, TRegularRead &result, QString &reason, qint64 *size)
{
    reason.clear();
    result = TRegularRead::OpenFailed;
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty()) {
        reason = QStringLiteral("No file name was given.");
        return -1;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        reason = SystemReason(errno);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        reason = SystemReason(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = QStringLiteral("It is not a regular file.");
        result = TRegularRead::NotRegular;
        ::close(fd);
        return -1;
    }
    if (st.st_size > maxBytes) {
        reason = TooLargeReason(maxBytes);
        result = TRegularRead::TooLarge;
        ::close(fd);
        return -1;
    }
    if (size)
        *size = st.st_size;
    result = TRegularRead::Ok;
    return fd;
}

namespace {

// Reads fd from where it stands until its end, or until bytes holds limit
// bytes; false, with the system's words in reason, when a read fails.
bool ReadAtMost(int fd, qint64 limit, QByteArray &bytes, QString &reason)
{
    char buffer[65536];
    while (bytes.size() < limit) {
        const ssize_t n = ::read(fd, buffer, size_t(std::min<qint64>(qint64(sizeof buffer), limit - bytes.size())));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            reason = SystemReason(errno);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    return true;
}

// Opens path as OpenRegularFile does and reads at most limit bytes of it.
TRegularRead ReadRegular(const QString &path, qint64 maxBytes, qint64 limit, QByteArray &bytes, QString &reason)
{
    bytes.clear();
    TRegularRead result;
    qint64 size = 0;
    const int fd = OpenRegularFile(path, maxBytes, result, reason, &size);
    if (fd < 0)
        return result;
    bytes.reserve(qsizetype(std::min(size, limit)));
    const bool read = ReadAtMost(fd, limit, bytes, reason);
    ::close(fd);
    if (!read) {
        bytes.clear();
        return TRegularRead::ReadFailed;
    }
    return TRegularRead::Ok;
}

} // namespace

TRegularRead ReadRegularFileBytes(const QString &path, qint64 maxBytes, QByteArray &bytes, QString &reason)
{
    // One byte past the bound tells a file that grew while it was read.
    const qint64 limit = maxBytes < std::numeric_limits<qint64>::max() ? maxBytes + 1 : maxBytes;
    const TRegularRead result = ReadRegular(path, maxBytes, limit, bytes, reason);
    if (result == TRegularRead::Ok && bytes.size() > maxBytes) {
        reason = TooLargeReason(maxBytes);
        bytes.clear();
        return TRegularRead::TooLarge;
    }
    return result;
}

TRegularRead ReadRegularFileHead(const QString &path, qint64 headBytes, QByteArray &bytes, QString &reason)
{
    return ReadRegular(path, std::numeric_limits<qint64>::max(), headBytes, bytes, reason);
}

bool IsRegularFileWithin(const QString &path, qint64 maxBytes)
{
    struct stat st;
    const QByteArray name = QFile::encodeName(path);
    return !name.isEmpty() && ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes;
}
