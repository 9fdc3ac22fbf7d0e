// What the page layer knows of the application database object: the schema
// layer's part (TSchemaDatabase), the record browser's templates, the
// pictures generated for the page being built, lookup pictures, and the
// page commands ("##cmd:chart:", "##cmd:count:", "##cmd:sum:" and link
// validation) that fill a transformed page. The record browser completes it
// (TOrbDatabase). The object in force is reached here through
// PageDatabase(), which SetOrbDatabase sets.
#pragma once

#include "browse/pages/OrbTemplates.h"
#include "browse/schema/SchemaDatabase.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class QFont;
class QImage;

class TPageDatabase : public TSchemaDatabase
{
public:
    TPageDatabase();
    ~TPageDatabase() override;

    // ---- operations of the product (the defaults do nothing)

    // The record's video frame picture.
    virtual void GetVideoFrame(QImage &Bitmap, const QString &TableName, int ID);

    // ---- records

    // The recordset from which a page reads Field (one of Table's fields)
    // of the record ID, standing on that record; null when the record is
    // not there. It is the field's own recordset (TDBField::Recordset):
    // the table's, located with LocateRecord, or, for a field kept in a
    // sub-table, the sub-table's, located there too by the record's ID. A
    // field whose recordset is a linked table's (pictures, audio, video)
    // has many rows there and none is the record's own: the table's row is
    // read instead. Raises when the table's recordset is not open.
    DAORecordset *LocateFieldRecord(const TDBTable &Table, const TDBField &Field, int ID);

    // ---- pictures

    // Text drawn in Font (the default UI font when none) on a picture of
    // the text's size filled with white, as a GIF whose white is
    // transparent.
    static void TextToGIF(const QString &Text, const QFont *Font, QByteArray &Gif);
    // The picture of the lookup row ID of a picture lookup field: the
    // stored picture; for a row without one, its text as TextToGIF draws
    // it; for a missing row, the placeholder picture of the settings when
    // it is in use and exists (else Image is left as it is).
    void LoadLookupImage(const TDBField &Field, int ID, QImage &Image, const QFont *Font = nullptr);

    // ---- page commands

    // Replaces every chart command of the page text ("##cmd:chart:" w, h,
    // type, theme, palette, table, field, sum field, flags, sort-by, date
    // parts, top, filter, title "##") with the picture tag of its chart,
    // which goes to PageImages (emptied first), or with nothing when the
    // chart has no points or cannot be made. Width and height are at most
    // kMaxChartSide; the commands after the first kMaxChartsPerPage give
    // nothing.
    void ProcessChartCommands(QStringList &Lines);
    static constexpr int kMaxChartSide = 2048;
    static constexpr int kMaxChartsPerPage = 16;

    // "##cmd:count:" table ["," filter] "##" becomes the number of the
    // table's records that the filter (a template link) selects, as
    // "#,##0". Raises "Unknown table: "<table>"." for a table the XML
    // builder does not know; the page is then left as it was.
    void ProcessCountCommands(QStringList &Lines);
    // "##cmd:sum:" table "," field ["," filter] "##" becomes the sum of the
    // field over the records the filter selects: with the decimals of a
    // numeric field, as the running time of a length field, else as
    // "#,##0". Raises "Unknown field: "<field>"." for a field the XML
    // builder does not know; the page is then left as it was.
    void ProcessSumCommands(QStringList &Lines);
    // Links whose template link asks for validation ("validate=") and whose
    // list would hold fewer records than it asks for are removed (their
    // text stays for template links unless the flag 2 drops it). Links
    // without a template are the page's, made from TemplateFile.
    void ValidateLinks(QStringList &Lines, const QString &TemplateFile = QString());

    // ---- state

    // Pictures generated for the page being built ("*IMAGELIST:" n).
    std::vector<QByteArray> PageImages;
    // The record browser's templates and their folder.
    TTemplates Templates;
};

// The database object in force for the page layer (nullptr while there is
// none); registering it here registers it with the schema layer too.
TPageDatabase *PageDatabase();
void SetPageDatabase(TPageDatabase *Db);
