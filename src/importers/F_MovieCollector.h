// The Movie Collector v7 importer dialog (number 1): every `movie` element
// of the XML export written as one title (MovieCollectorFormat.h holds the
// reading rules).
//
// Per record, in this order: the five rows; their fields in the order of
// the field map (titles, sort title, reference numbers, lookups, prices,
// plot and notes memos, rating, store, owner, purchase date, viewing with
// its ViewHistory row, edition, condition, years, the certification link,
// seen-where, barcode, extra-features memo, package, location, counter,
// tape number, length, colour, modification time, original title,
// storage, region, genre links and primary genre, ratio, user fields);
// Update of the five rows; then the dialog-language link, the covers,
// subtitle, feature, audio, studio and web links, cast and crew.
#pragma once

#include "importers/ImporterFrame.h"
#include "importers/ReadAhead.h"
#include "importers/MovieCollectorFormat.h"

#include "platform/xml/NativeXml.h"
#include "platform/xml/XmlRecordReader.h"

#include <QList>
#include <memory>

class TfrmMovieCollector : public TImporterDialog
{
    Q_OBJECT

public:
    explicit TfrmMovieCollector(QWidget *parent = nullptr);
    ~TfrmMovieCollector() override;

    TButtonEdit *txtXML;
    void txtXMLButtonClick();

protected:
    QStringList TargetTables() const override;
    QStringList LookupTables() const override;
    void OpenSource() override;
    bool NextRecord() override;
    void ImportRecord() override;
    void FreeSource() override;

private:
    void WriteTitle(const TMcTitle &t);
    void AddCover(const QString &path, int index);

    static constexpr size_t kReadAhead = 64;
    static constexpr int kPicturesAhead = 12;

    // The export is parsed on a thread of its own, movie by movie, while
    // the titles before are written; their covers are named for the
    // picture work as they arrive.
    std::unique_ptr<TXmlRecordReader> FXml;
    TTitlesAhead<TMcTitle> FTitles;
};
