// The Movie Library importer: a Jet database (.dmv) whose table Movie holds
// one title per row, with most lists packed into text fields (studios on
// "/", crew on ",", subtitles and audio tracks on CR, awards and actors on
// TAB). Covers are files or web addresses (downloaded when the box is
// checked), converted to JPEG; a cover that fails is dropped.
#pragma once

#include "importers/JetSourceImporter.h"

class QCheckBox;
namespace ImportRoutines {
class TImageDownloader;
}

namespace ML {

struct TAward {
    QString Award;
    QString Year;
    QString Details;
    bool Won = true;
};
// One item of the award list: "[(YYYY) ]award[ (nom)| (win)][|details]".
TAward ParseAward(const QString &item);

struct TCastEntry {
    QString Name;
    QString Character;  // cut to 50
    int RoleType = 1;   // 1 for items 1 to 5 of the list (empty ones counted), else 2
};
// The cast of the TAB-separated Actor list, empty items skipped.
std::vector<TCastEntry> ParseCast(const QString &list);

struct TAudioEntry {
    QString Audio;
    QString Language;
};
// One item of the audio list: "language: audio" or the audio alone.
TAudioEntry ParseAudio(const QString &item);

// Title with the edition in square brackets, cut to 150.
QString TitleWithEdition(const QString &title, const QString &edition);
// The colour rule: the number 0 gives "Color", anything else (Null too)
// "Black & White".
QString ColorName(const Variant &color);

} // namespace ML

class TfrmMovieLibrary : public TJetSourceImporter
{
    Q_OBJECT

public:
    explicit TfrmMovieLibrary(QWidget *parent = nullptr);
    ~TfrmMovieLibrary() override;

    QCheckBox *chkDownloadCoverArt;

protected:
    QStringList TargetTables() const override;
    QStringList LookupTables() const override;
    void OpenSource() override;
    bool NextRecord() override;
    void ImportRecord() override;
    void FreeSource() override;

private:
    void AddCover(const QString &path, int index);
    bool Download(QByteArray &stream, const QString &url);
    // A cover named by a path rather than a web address.
    static bool IsFileCover(const QString &path);

    DAORecordset *FMovie = nullptr;
    // The movies ahead, whose cover files are read, made JPEGs and
    // thumbnailed meanwhile.
    TRowsAhead FMoviesAhead;
    bool FStarted = false;
    std::unique_ptr<ImportRoutines::TImageDownloader> FDownloader;
};
