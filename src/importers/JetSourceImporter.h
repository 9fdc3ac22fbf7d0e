// The base of the importers whose source is a Jet database (eXtreme Movie
// Manager, Movie Library, All My Movies): the source opened as a second
// database on the program's engine, its table recordsets, and the ways a
// source value is taken (text, strict text, first N, lists, dates).
//
// Lifetime: OpenSourceDatabase() opens the file; SourceTable() opens table
// recordsets that the base owns; FreeSource() frees the recordsets (newest
// first), then the database, on every path (the frame calls it once after
// OpenSource, whether that succeeded or not).
#pragma once

#include "importers/ImporterFrame.h"

#include <functional>
#include <memory>
#include <vector>

class DAOLocalEngine;

namespace JetImport {

// "text": Null and Empty give an empty text.
QString Text(const Variant &v);
// "strict text": the platform's conversion; a Null raises EVariantError.
QString StrictText(const Variant &v);
// A date typed column as "YYYYMMDD"; any other value as the first 8
// characters of its text (Null gives an empty text).
QString DateText(const Variant &v);

// Seek("=", key) on a table recordset with its index set; a Null or Empty
// key finds nothing (no row of a key index holds Null). True when found.
bool SeekKey(DAORecordset &rs, const Variant &key);

// The items of a list text s cut on sep (CountOccurrences(sep) + 1 items,
// each GetDelimitedField with quotes grouping, then trimmed). Empty items
// stay in the result, so that their places count.
QStringList ListItems(const QString &s, const QString &sep);
// The same without the empty items.
QStringList NonEmptyListItems(const QString &s, const QString &sep);

} // namespace JetImport

class TJetSourceImporter : public TImporterDialog
{
    Q_OBJECT

public:
    explicit TJetSourceImporter(const TImporterLayout &layout, QWidget *parent = nullptr);
    ~TJetSourceImporter() override;

    // The engine the source is opened on: DBEngine when the program has one,
    // else (tests, benchmark) the engine set here, else one made on demand.
    void SetSourceEngine(DAOLocalEngine *engine) { FEngine = engine; }
    DAOLocalEngine &SourceEngine();

    // The path edit txtDB and its browse handler.
    TButtonEdit *txtDB;
    void txtDBButtonClick();

    // The source database while Start runs (nullptr otherwise).
    DAODatabase *SourceDatabase() const { return FSource.get(); }

protected:
    bool SourceFirst() const override { return false; }
    void FreeSource() override;

    // Opens txtDB's file: shared and read-only False, or exclusive and
    // read-only (the file still kept from every other program).
    void OpenSourceDatabase(bool exclusive);
    // Refuses, before anything is written, a source database that lacks any
    // of these tables: it is not <what> ("an eXtreme Movie Manager
    // database"); the message names the missing tables.
    void RequireSourceTables(const QString &what, const QStringList &tables);
    // A table-type recordset of the source, with its index set when given.
    DAORecordset &SourceTable(const QString &table, const QString &index = QString());
    // A query on the source (type 2 dynaset, 4 snapshot), owned by the caller.
    std::unique_ptr<DAORecordset> SourceQuery(const QString &sql, int type);

    // A table-type recordset of the source with an index on the Long field
    // `field` alone set, to read the rows of one value of `field` in
    // the order a query "WHERE field = value" gives them: the rows' own
    // order among equal values. nullptr when the table has no such index, or
    // has an index of more fields that starts with `field` (a query might
    // read in that index's order); the caller asks the query then.
    DAORecordset *SourceTableOn(const QString &table, const QString &field);
    // The indexes of rs's table that start with `field`: none, one or more
    // on that Long field alone (*alone: the first one's name), or another
    // (of several fields, or not on a Long).
    enum class TIndexesOn { None, Alone, Other };
    static TIndexesOn IndexesOn(DAORecordset &rs, const QString &field, QString *alone = nullptr);
    // Calls `row` with rs (from SourceTableOn) on each row whose `field` is
    // `key`, in index order; a Null key finds no row, as in a query.
    static void ForEachRowOf(DAORecordset &rs, const QString &field, const Variant &key,
                             const std::function<void()> &row);

    // Table order iteration: the first call positions on the first row, the
    // next ones move on; false at the end.
    static bool Step(DAORecordset &rs, bool &started);

    // Rows of a source table read ahead of the ones being written, through
    // a recordset of their own, so that their pictures are named for the
    // picture work (PrepareCoverPicture, PreparePicture) while the rows
    // before them are written.
    struct TRowsAhead {
        DAORecordset *Rows = nullptr;
        bool Started = false;
        bool Ended = false;
        int Read = 0;  // rows read ahead so far
    };
    // Reads the rows of `table` (table order, counted from 1) up to the
    // row `current` + `ahead`, calling name(row number, rows) on each. A
    // failure only ends the reading ahead: the rows themselves are read
    // and written as always.
    void ReadAhead(TRowsAhead &a, const QString &table, int current, int ahead,
                   const std::function<void(int row, DAORecordset &rows)> &name);

private:
    DAOLocalEngine *FEngine = nullptr;
    std::unique_ptr<DAOLocalEngine> FOwnEngine;
    std::unique_ptr<DAODatabase> FSource;
    std::vector<std::unique_ptr<DAORecordset>> FTables;
};
