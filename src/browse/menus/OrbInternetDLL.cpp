#include "browse/menus/OrbInternetDLL.h"

#include "browse/menus/OrbInternetPlugin.h"
#include "platform/ole/AnsiCodePage.h"

#include <QFileInfo>
#include <QLibrary>

#include <array>
#include <cerrno>
#include <cstring>

namespace {

// "Error loading internet dll.", the system's message for the error code
// with the code, and what went wrong on which file.
QString LoadError(int code, const QString &detail)
{
    return QStringLiteral("Error loading internet dll.\r\n%1 (#%2).\r\n%3")
        .arg(QString::fromLocal8Bit(std::strerror(code)))
        .arg(code)
        .arg(detail);
}

// The text of a buffer up to its first NUL, never past its end.
QString BufferText(const char *buffer, size_t size)
{
    const void *nul = std::memchr(buffer, 0, size);
    const size_t length = nul ? size_t(static_cast<const char *>(nul) - buffer) : size;
    return FromAnsi(buffer, qsizetype(length));
}

} // namespace

TOrbInternetDLL::TOrbInternetDLL() = default;

TOrbInternetDLL::~TOrbInternetDLL()
{
    try {
        FreeLibrary();
    } catch (...) {
        // a library without its shutdown entry is unloaded all the same
    }
}

QString TOrbInternetDLL::Filename() const
{
    return AppInstance ? AppInstance->GetInternetDLLFilename() : QString();
}

void TOrbInternetDLL::LoadLibrary()
{
    FLibraryLoaded = true;
    const QString path = Filename();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isAbsolute())
        throw Exception(LoadError(EINVAL, QStringLiteral("The library \"%1\" is not named by an absolute path; it "
                                                         "is loaded from its own folder only.")
                                              .arg(path)));
    if (!info.isFile())
        throw Exception(LoadError(!info.exists() ? ENOENT : info.isDir() ? EISDIR : EINVAL,
                                  QStringLiteral("The file \"%1\" does not exist or is not a regular file. "
                                                 "Install the internet library of the program there.")
                                      .arg(path)));
    auto library = std::make_unique<QLibrary>(info.absoluteFilePath());
    if (!library->load())
        throw Exception(LoadError(ENOEXEC, library->errorString() + QLatin1Char('.')));
    FLibrary = std::move(library);
    reinterpret_cast<TStartupDLLProc>(Resolve("StartupDLL"))();
}

void TOrbInternetDLL::FreeLibrary()
{
    FLibraryLoaded = false;
    if (!FLibrary)
        return;
    const std::unique_ptr<QLibrary> library = std::move(FLibrary);
    const auto shutdown = reinterpret_cast<TShutdownDLLProc>(library->resolve("ShutdownDLL"));
    if (shutdown)
        shutdown();
    library->unload();
    if (!shutdown)
        throw Exception(QStringLiteral("The internet library \"%1\" has no entry point \"ShutdownDLL\"; it was "
                                       "unloaded without it. Install a library made for this program.")
                            .arg(library->fileName()));
}

void *TOrbInternetDLL::Resolve(const char *name) const
{
    if (!FLibrary)
        throw Exception(QStringLiteral("The internet library is not loaded; \"%1\" cannot be called.")
                            .arg(QLatin1String(name)));
    if (QFunctionPointer entry = FLibrary->resolve(name))
        return reinterpret_cast<void *>(entry);
    throw Exception(QStringLiteral("The internet library \"%1\" has no entry point \"%2\". Install a library "
                                   "made for this program.")
                        .arg(FLibrary->fileName(), QLatin1String(name)));
}

int TOrbInternetDLL::GetSitesMenuCount()
{
    return reinterpret_cast<TGetSitesMenuCountProc>(Resolve("GetSitesMenuCount"))();
}

bool TOrbInternetDLL::GetSitesMenuItem(int Index, QString &Title, QString &Url)
{
    const bool v2 = AppInstance && AppInstance->SiteMenuv2;
    const auto entry = reinterpret_cast<TGetSitesMenuItemProc>(Resolve(v2 ? "GetSitesMenuItemv2" : "GetSitesMenuItem"));
    // the two buffers the library fills, zeroed
    struct {
        std::array<char, ORB_SITES_TITLE_SIZE> title;
        std::array<char, ORB_SITES_URL_SIZE> url;
    } buffers{};
    const bool result = entry(Index, buffers.title.data(), buffers.url.data()) != 0;
    Title = BufferText(buffers.title.data(), buffers.title.size());
    Url = BufferText(buffers.url.data(), buffers.url.size());
    return result;
}
