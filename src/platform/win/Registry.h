// The current user's registry (HKEY_CURRENT_USER), kept by the program in
// one file of its own under the user's configuration folder.
//
// Model: a tree of keys; each key holds named subkeys and named values.
// Key and value names compare without regard to case ("Software\VEK" and
// "Software\Vek" are one key) and keep the spelling they were created with.
// Values are typed: text, 32-bit integer or binary. A key path is a
// backslash-separated list of names; leading, trailing and doubled
// backslashes are ignored.
//
// Storage: a JSON document (format "vek-registry", version 1) written
// through QSaveFile (a temporary file renamed over the old one), so a
// crash never leaves half a file. Changes stay in memory until Flush();
// TRegistry and TRegIniFile flush when they are closed. A store whose file
// cannot be read as a registry is reported (LoadError, a warning) and its
// file is kept: the first flush moves it aside to "<file>.corrupt" before
// writing, so nothing is overwritten silently. The store re-reads its file
// when another process has changed it and nothing is pending here.
#pragma once

#include "platform/ole/Exception.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

// The kinds of registry data.
enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegValue {
    TRegDataType Kind = rdUnknown;
    QString Text;        // rdString, rdExpandString
    uint32_t Dword = 0;  // rdInteger
    QByteArray Bytes;    // rdBinary

    static TRegValue FromString(const QString &s) { TRegValue v; v.Kind = rdString; v.Text = s; return v; }
    static TRegValue FromInteger(int32_t i) { TRegValue v; v.Kind = rdInteger; v.Dword = uint32_t(i); return v; }
    static TRegValue FromBinary(const QByteArray &b) { TRegValue v; v.Kind = rdBinary; v.Bytes = b; return v; }
    bool operator==(const TRegValue &o) const = default;
};

class TRegistryStore
{
public:
    // A store kept in the file at path (created on the first flush).
    explicit TRegistryStore(QString path);
    ~TRegistryStore();
    TRegistryStore(const TRegistryStore &) = delete;
    TRegistryStore &operator=(const TRegistryStore &) = delete;

    // The process-wide store of HKEY_CURRENT_USER. Its file is
    // DefaultCurrentUserPath() unless SetCurrentUserPath chose another one
    // (tests; set before first use or to switch stores).
    static TRegistryStore &CurrentUser();
    static void SetCurrentUserPath(const QString &path);
    static QString CurrentUserPath();
    static QString DefaultCurrentUserPath();

    const QString &Path() const { return FPath; }
    // Empty when the file was read (or absent); otherwise what was wrong.
    const QString &LoadError();

    bool KeyExists(const QString &key);
    // Creates the key and its missing parents; False for an empty path.
    bool CreateKey(const QString &key);
    // Deletes the key with all its subkeys and values.
    bool DeleteKey(const QString &key);
    QStringList GetKeyNames(const QString &key);
    QStringList GetValueNames(const QString &key);

    bool ValueExists(const QString &key, const QString &name);
    std::optional<TRegValue> ReadValue(const QString &key, const QString &name);
    // Writes a value; the key must exist (False otherwise).
    bool WriteValue(const QString &key, const QString &name, const TRegValue &value);
    bool DeleteValue(const QString &key, const QString &name);

    // Writes pending changes to the file. False when the file could not be
    // written (the changes stay pending).
    bool Flush();
    bool Modified() const { return FDirty; }

    // Splits a key path into its names.
    static QStringList SplitKey(const QString &key);

private:
    struct Node;
    Node *Find(const QString &key);
    void EnsureLoaded();
    void Load();

    QString FPath;
    std::unique_ptr<Node> FRoot;
    bool FLoaded = false;
    bool FDirty = false;
    bool FCorrupt = false;
    QString FLoadError;
    QDateTime FFileTime;
    qint64 FFileSize = -1;
};

// A registry access object in the manner of the platform's TRegistry: a
// current key under HKEY_CURRENT_USER, typed reads and writes.
class ERegistryException : public Exception
{
public:
    using Exception::Exception;
};

class TRegistry
{
public:
    explicit TRegistry(TRegistryStore &store = TRegistryStore::CurrentUser());
    virtual ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    TRegistryStore &Store() const { return FStore; }
    // Opens Key (relative to the current key unless it starts with "\"),
    // creating it when CanCreate. False when it does not exist.
    bool OpenKey(const QString &key, bool canCreate);
    void CloseKey();

    TRegDataType GetDataType(const QString &name);

    // Reads raise ERegistryException for a value of another kind; a missing
    // value reads as empty text, 0 or empty bytes (ReadInteger raises).
    QString ReadString(const QString &name);
    int32_t ReadInteger(const QString &name);
    QByteArray ReadBinaryData(const QString &name);
    void WriteString(const QString &name, const QString &value);
    void WriteInteger(const QString &name, int32_t value);
    void WriteBinaryData(const QString &name, const QByteArray &value);

private:
    QString Resolve(const QString &key) const;
    TRegistryStore &FStore;
    QString FCurrentPath;
    bool FOpen = false;
};

// The registry seen as an INI file (the platform's TRegIniFile): a section
// is a subkey of the file's key (an empty section is the key itself);
// integers and Booleans are text values holding decimal numbers, Booleans
// "0"/"1". Reading is lenient: a missing value, or one that is not a number,
// gives the default; a 32-bit value is read as its number.
class TRegIniFile
{
public:
    explicit TRegIniFile(const QString &fileName, TRegistryStore &store = TRegistryStore::CurrentUser());
    virtual ~TRegIniFile();
    TRegIniFile(const TRegIniFile &) = delete;
    TRegIniFile &operator=(const TRegIniFile &) = delete;

    const QString &FileName() const { return FFileName; }
    TRegistryStore &Store() const { return FStore; }
    // The full key path of a section.
    QString SectionKey(const QString &section) const;

    QString ReadString(const QString &section, const QString &ident, const QString &def);
    int32_t ReadInteger(const QString &section, const QString &ident, int32_t def);
    bool ReadBool(const QString &section, const QString &ident, bool def);
    void WriteString(const QString &section, const QString &ident, const QString &value);
    void WriteInteger(const QString &section, const QString &ident, int32_t value);
    void WriteBool(const QString &section, const QString &ident, bool value);

    bool SectionExists(const QString &section);
    bool ValueExists(const QString &section, const QString &ident);
    QStringList ReadSection(const QString &section);   // value names
    void DeleteKey(const QString &section, const QString &ident);  // deletes one value
    void EraseSection(const QString &section);

private:
    TRegistryStore &FStore;
    QString FFileName;
};

// Points the current user's registry at another file for a scope (tests:
// a file inside a QTemporaryDir), restoring the previous one afterwards.
class ScopedCurrentUserRegistry
{
public:
    explicit ScopedCurrentUserRegistry(const QString &path) : FSaved(TRegistryStore::CurrentUserPath())
    {
        TRegistryStore::SetCurrentUserPath(path);
    }
    ~ScopedCurrentUserRegistry() { TRegistryStore::SetCurrentUserPath(FSaved); }
    ScopedCurrentUserRegistry(const ScopedCurrentUserRegistry &) = delete;
    ScopedCurrentUserRegistry &operator=(const ScopedCurrentUserRegistry &) = delete;

private:
    QString FSaved;
};
