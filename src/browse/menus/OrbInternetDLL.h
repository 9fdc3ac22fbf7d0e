// TOrbInternetDLL: the loader of the internet plug-in library
// (OrbInternetPlugin.h). The application object makes one from a class
// reference (CreateInternetDLLObject); the sites menu loads the library,
// reads the default entries and frees it again.
//
// The library is loaded from the absolute path that Filename gives, and
// from nowhere else: a relative name, a missing file or something other
// than a regular file is refused before anything is loaded.
#pragma once

#include "core/OrbApp.h"
#include "platform/ole/Exception.h"

#include <QString>

#include <memory>

class QLibrary;

class TOrbInternetDLL
{
public:
    TOrbInternetDLL();
    // Frees a library that is still loaded.
    virtual ~TOrbInternetDLL();
    TOrbInternetDLL(const TOrbInternetDLL &) = delete;
    TOrbInternetDLL &operator=(const TOrbInternetDLL &) = delete;

    bool LibraryLoaded() const { return FLibraryLoaded; }
    // The library file: the application object's GetInternetDLLFilename.
    virtual QString Filename() const;

    // Loads the library and calls "StartupDLL". Raises "Error loading
    // internet dll." with the system's message and its code ("... (#2).")
    // and the reason when it cannot be loaded, and the missing-entry error
    // when "StartupDLL" is not there.
    void LoadLibrary();
    // Calls "ShutdownDLL" and unloads the library (unloaded also when the
    // entry is missing, which is then raised).
    void FreeLibrary();
    int GetSitesMenuCount();
    // One entry; False skips it. "GetSitesMenuItemv2" when the application
    // object's SiteMenuv2 is set. Each text is read up to its first NUL and
    // never past its buffer.
    bool GetSitesMenuItem(int Index, QString &Title, QString &Url);

private:
    // The entry point, or the missing-entry error.
    void *Resolve(const char *name) const;

    std::unique_ptr<QLibrary> FLibrary;
    bool FLibraryLoaded = false;
};

template <class T>
TOrbInternetDLLClass InternetDLLClass()
{
    return [] { return std::shared_ptr<TOrbInternetDLL>(std::make_shared<T>()); };
}
