#include "platform/win/KnownFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString Writable(QStandardPaths::StandardLocation loc)
{
    return QDir::fromNativeSeparators(QStandardPaths::writableLocation(loc));
}

// The first XDG data folder shared by all users (not the user's own).
QString SystemDataFolder()
{
    const QString own = Writable(QStandardPaths::GenericDataLocation);
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        if (dir != own)
            return dir;
    }
    return QStringLiteral("/usr/local/share");
}

struct TFolderName {
    int Csidl;
    const char *Name;
};

// Names of the folders below the root of TRedirectedSpecialFolders.
constexpr TFolderName kRedirectNames[] = {
    {CSIDL_DESKTOP, "Desktop"},
    {CSIDL_PROGRAMS, "Programs"},
    {CSIDL_PERSONAL, "Documents"},
    {CSIDL_MYMUSIC, "Music"},
    {CSIDL_MYVIDEO, "Videos"},
    {CSIDL_DESKTOPDIRECTORY, "Desktop"},
    {CSIDL_FONTS, "Fonts"},
    {CSIDL_APPDATA, "AppData"},
    {CSIDL_LOCAL_APPDATA, "LocalAppData"},
    {CSIDL_COMMON_APPDATA, "CommonAppData"},
    {CSIDL_PROGRAM_FILES, "ProgramFiles"},
    {CSIDL_MYPICTURES, "Pictures"},
    {CSIDL_PROFILE, "Home"},
    {CSIDL_COMMON_DOCUMENTS, "CommonDocuments"},
};

const TSpecialFolders *&Installed()
{
    static const TSpecialFolders *folders = nullptr;
    return folders;
}

} // namespace

QString LinuxSpecialFolders::Path(int csidl) const
{
    switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return Writable(QStandardPaths::DesktopLocation);
    case CSIDL_PROGRAMS:
        return Writable(QStandardPaths::ApplicationsLocation);
    case CSIDL_PERSONAL:
        return Writable(QStandardPaths::DocumentsLocation);
    case CSIDL_MYMUSIC:
        return Writable(QStandardPaths::MusicLocation);
    case CSIDL_MYVIDEO:
        return Writable(QStandardPaths::MoviesLocation);
    case CSIDL_FONTS:
        return Writable(QStandardPaths::FontsLocation);
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
        return Writable(QStandardPaths::GenericDataLocation);
    case CSIDL_COMMON_APPDATA:
        return SystemDataFolder();
    case CSIDL_PROGRAM_FILES:
        return QStringLiteral("/opt");
    case CSIDL_MYPICTURES:
        return Writable(QStandardPaths::PicturesLocation);
    case CSIDL_PROFILE:
        return Writable(QStandardPaths::HomeLocation);
    case CSIDL_COMMON_DOCUMENTS:
        return QStringLiteral("/srv");
    default:
        return QString();
    }
}

TRedirectedSpecialFolders::TRedirectedSpecialFolders(const QString &root)
{
    const QString base = QDir::fromNativeSeparators(root);
    for (const TFolderName &f : kRedirectNames) {
        const QString path = base + QLatin1Char('/') + QLatin1String(f.Name);
        QDir().mkpath(path);
        FPaths.insert(f.Csidl, path);
    }
}

QString TRedirectedSpecialFolders::Path(int csidl) const
{
    return FPaths.value(csidl);
}

const TSpecialFolders &SpecialFolders()
{
    static const LinuxSpecialFolders real;
    return Installed() ? *Installed() : real;
}

void SetSpecialFolders(const TSpecialFolders *folders)
{
    Installed() = folders;
}
