// The import core shared by the DVD Profiler v2 and v3 dialogs: the XML
// export read with the version's rules (DVDProfilerFormat.h) and every
// `dvd` record written as one title with its lookups, link rows, memos and
// cover pictures from the picture folder.
//
// Per record, in this order: the five rows of the title; their fields
// (number of segments, modification time, format (v3), barcode, titles,
// sort titles, status, reference number, region, years, length, case type,
// genre links and primary genre, rating, price, purchase date and place,
// the four memos, aspect ratio, the four picture flags, video standard);
// Update of the five rows; then the certification link, special features,
// audio, studio, subtitle and cast/crew links, and the covers.
#pragma once

#include "importers/DVDProfilerFormat.h"
#include "importers/ImporterFrame.h"
#include "importers/ReadAhead.h"

#include "platform/xml/NativeXml.h"
#include "platform/xml/XmlRecordReader.h"

#include <QList>
#include <memory>

class TDVDProfilerImporter : public TImporterDialog
{
    Q_OBJECT

public:
    TDVDProfilerImporter(TDVDProfilerVersion version, int number, const QString &folderEdit, QWidget *parent);
    ~TDVDProfilerImporter() override;

    TDVDProfilerVersion Version() const { return FVersion; }

    TButtonEdit *txtXML;
    // The folder edit: txtDVDProfiler (v2) or txtDBFolder (v3).
    TButtonEdit *FolderEdit;

    void txtXMLButtonClick();

    // A SpecialFeatureLink row of the current title.
    void AddSpecialFeature(const QString &Name);

protected:
    bool CheckBeforeStart() override;
    QStringList TargetTables() const override;
    QStringList LookupTables() const override;
    void OpenSource() override;
    void ImportRecords() override;
    bool NextRecord() override;
    void ImportRecord() override;
    void FreeSource() override;

    // The Video and SpecialFeatureLink recordsets of the running import.
    DAORecordset *RsVideo = nullptr;
    DAORecordset *RsSpecialFeatureLink = nullptr;

private:
    void WriteTitle(const TDpTitle &t);
    void AddCover(const QString &id, bool front);
    void ReportMissingCover(const QString &path, bool front);
    // Writes the missing covers' lines noted so far into the debug log.
    void FlushMissingCovers();

    static constexpr size_t kReadAhead = 64;
    static constexpr int kPicturesAhead = 12;

    TDVDProfilerVersion FVersion;
    QString FPictureFolder;
    // The export is parsed on a thread of its own, profile by profile,
    // while the titles before are written; their covers are named for the
    // picture work as they arrive.
    std::unique_ptr<TXmlRecordReader> FXml;
    TTitlesAhead<TDpTitle> FTitles;
    // The debug log's lines for missing covers, written a few hundred at a
    // time and when the source is freed.
    QStringList FMissingCoverLines;
    static constexpr qsizetype kMissingCoverLinesKept = 500;
};
