// The Ant Movie Catalog importer: one title per line of the program's
// comma-separated export (column meanings in AntMovieCatalogFormat.h).
#pragma once

#include "importers/ImporterFrame.h"

#include <QByteArray>
#include <QStringList>

class TfrmAntMovieCatalog : public TImporterDialog
{
    Q_OBJECT

public:
    explicit TfrmAntMovieCatalog(QWidget *parent = nullptr);

    TButtonEdit *txtData;

    void txtDataButtonClick() { FileBrowse(txtData); }

    // Reads the export from these bytes instead of the file named in
    // txtData (whose folder still locates the pictures). For tests and
    // benchmarks.
    void SetSourceBytes(const QByteArray &bytes)
    {
        FSourceBytes = bytes;
        FHaveSourceBytes = true;
    }

protected:
    bool CheckBeforeStart() override;
    QStringList TargetTables() const override;
    void OpenSource() override;
    bool NextRecord() override;
    void ImportRecord() override;
    void FreeSource() override;

private:
    void AddCrewRows(const QStringList &people, const QString &role);

    QString FPath;
    QByteArray FSourceBytes;
    bool FHaveSourceBytes = false;
    QStringList FLines;
    qsizetype FLine = -1;
};
