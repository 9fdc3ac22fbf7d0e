// The user's list of external programs that open files of an extension,
// kept under HKEY_CURRENT_USER: subkey "FileViewerApps" of the list's key,
// text values "01", "02", ... each "Extension|Application|Filename".
#pragma once

#include <QString>

#include <memory>
#include <vector>

class TFileViewerApp
{
public:
    QString Extension;    // with or without a leading dot
    QString Application;  // display name of the program
    QString Filename;     // the program that opens such files
};

class TFileViewerApps
{
public:
    // An empty list under RegKey ("Software\Vek" when empty).
    explicit TFileViewerApps(const QString &regKey = QString());
    virtual ~TFileViewerApps() = default;
    TFileViewerApps(const TFileViewerApps &) = delete;
    TFileViewerApps &operator=(const TFileViewerApps &) = delete;

    const QString &RegKey() const { return FRegKey; }
    int Count() const { return int(FItems.size()); }
    TFileViewerApp *Add();
    TFileViewerApp *operator[](int index) const { return FItems.at(size_t(index)).get(); }
    TFileViewerApp *Items(int index) const { return FItems.at(size_t(index)).get(); }
    void Delete(int index);
    void Clear() { FItems.clear(); }

    // Replaces the list with the registry entries ("01" to "99"; the first
    // missing or empty value ends the list).
    void Load();
    // Replaces the registry entries with the list.
    void Save() const;
    // Index of the first entry for the extension of Filename, -1 when none.
    int FindViewer(const QString &filename) const;
    // Opens Filename with its viewer (the file as its one argument), else
    // with the desktop's handler; a program, script or launcher is refused
    // (core/DataLinks.h).
    void ViewFile(const QString &filename) const;

private:
    QString FRegKey;
    std::vector<std::unique_ptr<TFileViewerApp>> FItems;
};

// The program-wide list (default key), made and loaded at start.
TFileViewerApps *FileViewerApps();
void SetFileViewerApps(TFileViewerApps *list);
// Makes the program-wide list and loads it (start sequence).
void CreateFileViewerApps();
void FreeFileViewerApps();
