// What the importers ask of the program around them: today the cover
// download of the main window (its HTTP client and watchdog). The main
// window registers itself at start (SetImportHost) and withdraws when it is
// freed; without a host (tests, benchmarks) an importer downloads through a
// client of its own.
#pragma once

#include <QByteArray>
#include <QString>

class TImportHost
{
public:
    // As ImportRoutines::TImageDownloader::DownloadImage.
    virtual bool DownloadImage(QByteArray &S, const QString &Url) = 0;

protected:
    ~TImportHost() = default;
};

// The registered host, or null.
TImportHost *ImportHost();
// host may be null: no host.
void SetImportHost(TImportHost *host);
