#include "platform/win/Trash.h"

#include <QFile>

bool TTrash::MoveToTrash(const QString &path)
{
    return !path.isEmpty() && QFile::moveToTrash(path);
}

namespace {
TTrash *&Installed()
{
    static TTrash *trash = nullptr;
    return trash;
}
} // namespace

TTrash &Trash()
{
    static TTrash real;
    return Installed() ? *Installed() : real;
}

void SetTrash(TTrash *trash)
{
    Installed() = trash;
}
