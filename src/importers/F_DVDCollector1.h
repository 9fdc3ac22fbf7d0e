// The DVD Collector v1 importer: the program's comma-separated data file,
// a heading line and then one title per line. Only Video, Contents and
// VideoCustom rows are written. Fields read (1-based, GetDelimitedField
// with "," and then UnquoteField):
//
//   1 title   3 a date or year ending in the year   6 barcode   8 user choice
#pragma once

#include "importers/ImporterFrame.h"

#include <QByteArray>
#include <QStringList>

// One double quote removed from the start when the text starts with one,
// then one from the end of what is left when it ends with one.
QString UnquoteField(const QString &s);

class TfrmDVDCollector1 : public TImporterDialog
{
    Q_OBJECT

public:
    explicit TfrmDVDCollector1(QWidget *parent = nullptr);

    TButtonEdit *txtData;

    void txtDataButtonClick() { FileBrowse(txtData); }

    // Reads the data file from these bytes instead of the file named in
    // txtData. For tests and benchmarks.
    void SetSourceBytes(const QByteArray &bytes)
    {
        FSourceBytes = bytes;
        FHaveSourceBytes = true;
    }

protected:
    QStringList TargetTables() const override;
    bool SourceFirst() const override { return false; }
    void OpenSource() override;
    bool NextRecord() override;
    void ImportRecord() override;
    void FreeSource() override;

private:
    QByteArray FSourceBytes;
    bool FHaveSourceBytes = false;
    QStringList FLines;
    qsizetype FLine = 0;
};
