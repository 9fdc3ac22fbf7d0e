// The shell's special folders, answered from the desktop's standard
// locations (QStandardPaths). Folders are identified by the shell's CSIDL
// numbers so callers keep the numbers they already use.
//
// Where Linux has no counterpart of its own, this is the folder that stands
// for it (see LinuxSpecialFolders::Path):
//   CSIDL_COMMON_DOCUMENTS  (all users' Documents)  -> /srv
//   CSIDL_COMMON_APPDATA    (all users' app data)   -> the first system-wide
//                            XDG data folder (XDG_DATA_DIRS; /usr/local/share)
//   CSIDL_PROGRAM_FILES     (installed programs)    -> /opt
// Tests install TRedirectedSpecialFolders so nothing reads or writes the
// real home folder.
#pragma once

#include <QHash>
#include <QString>

constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_PERSONAL = 0x0005;  // the user's Documents
constexpr int CSIDL_MYMUSIC = 0x000D;
constexpr int CSIDL_MYVIDEO = 0x000E;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_FONTS = 0x0014;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_PROGRAM_FILES = 0x0026;
constexpr int CSIDL_MYPICTURES = 0x0027;
constexpr int CSIDL_PROFILE = 0x0028;
constexpr int CSIDL_COMMON_DOCUMENTS = 0x002E;

class TSpecialFolders
{
public:
    virtual ~TSpecialFolders() = default;
    // The folder's path with "/" delimiters and no trailing delimiter;
    // empty when the folder is unknown.
    virtual QString Path(int csidl) const = 0;
};

// The real folders of the running user.
class LinuxSpecialFolders : public TSpecialFolders
{
public:
    QString Path(int csidl) const override;
};

// Every known folder lives below one root (a temporary folder in tests):
// Root/Documents, Root/CommonDocuments, Root/ProgramFiles, ... The folders
// are created by the constructor; Set() points one folder elsewhere (an
// empty path makes it unknown).
class TRedirectedSpecialFolders : public TSpecialFolders
{
public:
    explicit TRedirectedSpecialFolders(const QString &root);
    QString Path(int csidl) const override;
    void Set(int csidl, const QString &path) { FPaths.insert(csidl, path); }

private:
    QHash<int, QString> FPaths;
};

// The folders in force; SetSpecialFolders(nullptr) restores the real ones.
const TSpecialFolders &SpecialFolders();
void SetSpecialFolders(const TSpecialFolders *folders);

class ScopedSpecialFolders
{
public:
    explicit ScopedSpecialFolders(const TSpecialFolders *folders) { SetSpecialFolders(folders); }
    ~ScopedSpecialFolders() { SetSpecialFolders(nullptr); }
    ScopedSpecialFolders(const ScopedSpecialFolders &) = delete;
    ScopedSpecialFolders &operator=(const ScopedSpecialFolders &) = delete;
};
