// The Ant Movie Catalog importer: one title per line of the program's
// comma-separated export (column meanings in AntMovieCatalogFormat.h); a
// header line and empty lines are skipped, and a file whose first line is
// not an export's is refused before anything is written.
#pragma once

#include "importers/AntMovieCatalogFormat.h"
#include "importers/CsvText.h"
#include "importers/ImporterFrame.h"
#include "importers/ReadAhead.h"

#include <QStringList>

#include <memory>

class TfrmAntMovieCatalog : public TImporterDialog
{
    Q_OBJECT

public:
    explicit TfrmAntMovieCatalog(QWidget *parent = nullptr);

    TButtonEdit *txtData;

    void txtDataButtonClick() { FileBrowse(txtData); }

protected:
    bool CheckBeforeStart() override;
    QStringList TargetTables() const override;
    QStringList LookupTables() const override;
    void OpenSource() override;
    bool NextRecord() override;
    void ImportRecord() override;
    void FreeSource() override;

private:
    void AddCrewRows(const QStringList &people, const QString &role);

    QString FPath;
    std::unique_ptr<CsvText::TLineReader> FReader;
    // The lines after the first read and taken apart on a thread of their
    // own, ahead of the one being written; their covers are read and
    // thumbnailed meanwhile.
    static constexpr size_t kReadAhead = 64;
    TTitlesAhead<AntMovieCatalog::TLine> FTitles;
};
