// The engine's seam to readers of real Jet files. The object classes
// themselves (DaoInterfaces.h) stand in one file per family:
// DaoEngineObject (DBEngine, Errors), DaoDatabaseObjects (Workspace,
// Database, Container), DaoTableObjects (TableDef, Field, Index),
// DaoRelationObjects, DaoRecordsetObjects, DaoQueryObjects (QueryDef,
// Execute) and DaoSecurityObjects (User, Group), on DaoObjectBase; Jet's
// system tables in DaoSystemTables, the rules on written rows in DaoRules.
//
// May call: DaoCatalog, DaoErrors, DaoInterfaces, platform/ole.
#pragma once

#include "platform/daoengine/DaoCatalog.h"
#include "platform/daoengine/DaoErrors.h"
#include "platform/daoengine/DaoInterfaces.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class JetFile;

namespace daoengine {

struct TableDef;
struct DbState;

// What a reader of real Jet files (.mdb and kin) hands the engine: the user
// tables with their columns (and their rules) and indexes, their rows in the
// file's order, the relations between them and the other properties of
// tables and columns. The engine copies them into a private database and
// serves it read-only, so SQL, recordsets and Seek work on it as on the
// engine's own files; every write is refused with 3027. (A Jet 4 file
// opened exclusively is served in place instead: OpenJetInPlace.)
class IJetSource
{
public:
    virtual ~IJetSource() = default;
    virtual std::vector<TableDef> Tables() = 0;
    // Calls `row` with each row's values in column order; throws JetFailure.
    virtual void ReadRows(const QString &table, const std::function<void(const std::vector<Variant> &)> &row) = 0;
    virtual std::vector<RelationRec> Relations() { return {}; }
    // Its linked tables (TableDef::linked).
    virtual std::vector<TableDef> Links() { return {}; }
    // A property of a table (owner "T:<table>") or column ("F:<table>.<column>").
    struct Property {
        QString owner;
        Catalog::PropertyRec rec;
    };
    virtual std::vector<Property> Properties() { return {}; }
    // Why the file is served read-only ("" when it was opened read-only),
    // for the text of refused writes.
    QString ReadOnlyReason;
};

// A Jet file's linked tables (described from their databases when the
// catalogue loads) and properties, kept in the catalogue as the file is
// opened; a property that does not fit is left out.
void KeepJetLinksAndProperties(Catalog &catalog, const std::vector<TableDef> &links,
                               const std::vector<IJetSource::Property> &properties);

// Opens a Jet file; throws JetFailure (3024, 3343, ...) when it can't.
using JetSourceOpener = std::function<std::unique_ptr<IJetSource>(const QString &path)>;
// Replaces the opener (tests); an empty one restores the built-in reader,
// or none, in which case Jet files are refused with 3343.
void SetJetSourceOpener(JetSourceOpener opener);

// The built-in reader of Jet files (DaoJetSource.cpp), or nullptr when the
// build has none.
std::unique_ptr<IJetSource> OpenBuiltInJetSource(const QString &path);
bool HaveBuiltInJetSource();
// Opens the Jet 4 file at `path` for `db` (its connection open, in memory,
// holding the file's lock) to be written in place (DaoJetTables.cpp): its
// tables become `db`'s, nothing copied. False and *unwritable when the file
// is not one this engine writes (the caller then opens it read-only);
// throws JetFailure for a file that may not be opened at all (3024 missing,
// 3051 read-only, 3049 a journal that cannot be played back).
// With readOnly the file is served in place the same way but only read
// (`db` marked read-only, the file opened for reading alone): false, and
// nothing thrown, for any file that can't be served so, which the caller
// then copies as before. Only for a file the process holds alone: nothing
// of ours changes it while it is read.
bool OpenJetInPlace(DbState &db, const QString &path, QString *unwritable, bool readOnly = false);
// Opens the database file at `name` (the engine's own, or a Jet file) as
// DBEngine.OpenDatabase does; throws JetFailure.
DbStatePtr OpenDatabaseState(const QString &name, bool exclusive, bool readOnly, const QString &connect);
// Opens another database for links and IN (DbState::openLinked) as Jet
// does: shared, never exclusive, with no more rights than the linker (read
// only for a read-only one; a file that may not be written is read). A Jet
// 4 file for a writable linker is served in place and taken alone at its
// first change (HoldForWriting), else read into a copy.
DbStatePtr OpenLinkedDatabase(const DbState &linker, const QString &path, const QString &connect);
// Plays back the rollback journal a writer that stopped left beside a Jet
// file, before anything reads the file, under the exclusive lock (`lock`
// holds the file; a shared one is converted for the time of it); throws
// JetFailure (3051) when that needs a permission the process lacks, or the
// open may not write (!mayWrite: a link of a read-only database), (3049)
// when the journal is damaged, (3045) when another open has the file.
void PlayBackJetJournal(const QString &path, Connection &lock, bool mayWrite = true);
// A Jet file served in place by `db` under a shared lock: its first change
// takes the lock exclusively (refused with 3260 while another open has the
// file).
void HoldForWriting(DbState &db);
// The engine's table definitions of a Jet file's user tables (with the
// rules its design properties hold, and its relations' indexes), its
// relations, its other properties, and a table's rows as the reader gives
// them (throws JetFailure).
std::vector<TableDef> JetFileTableDefs(const ::JetFile &file);
std::vector<RelationRec> JetFileRelations(const ::JetFile &file);
std::vector<IJetSource::Property> JetFileProperties(const ::JetFile &file);
void ReadJetFileRows(::JetFile &file, const QString &table,
                     const std::function<void(const std::vector<Variant> &)> &row);

}  // namespace daoengine
