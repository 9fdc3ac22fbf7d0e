// The desktop's trash (the Recycle Bin): files moved there can be restored
// by the user. The real one is QFile::moveToTrash (the freedesktop.org
// trash in the user's data folder); tests install their own so nothing
// reaches the real home folder.
#pragma once

#include <QString>

class TTrash
{
public:
    virtual ~TTrash() = default;
    // Moves the file or folder at the absolute Path to the trash; False
    // when it could not be moved (nothing is deleted then).
    virtual bool MoveToTrash(const QString &path);
};

TTrash &Trash();
void SetTrash(TTrash *trash);  // nullptr: the real trash

class ScopedTrash
{
public:
    explicit ScopedTrash(TTrash *trash) { SetTrash(trash); }
    ~ScopedTrash() { SetTrash(nullptr); }
    ScopedTrash(const ScopedTrash &) = delete;
    ScopedTrash &operator=(const ScopedTrash &) = delete;
};
