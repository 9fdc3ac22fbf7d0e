// The tables of a Jet 4 file written in place, as SQLite sees them: one
// virtual table (module "jet") per table of the file, over a JetStore
// shared by all of them (DaoJetStore.h), so SQL, recordsets and Seek work
// on the file itself; nothing of it is copied when it opens.
//
// May call: DaoJetStore, DaoCatalog, DaoStorage, DaoErrors, jet/JetFile (the
// file's design, read once at the open), DaoFileIo, SQLite.
//
// Rows. A row's rowid is its data pointer in the file. Values reach SQLite
// as the engine's own tables hold them (Yes/No -1/0, dates and currency as
// numbers, texts, bytes); long values are read only when a column asks for
// them.
//
// Plans (xBestIndex), the cheapest taken:
//   rowid      rowid = ?: the row itself
//   index      equality on the leading columns of one of the file's
//              indexes, then a range (<, <=, >, >=) on the next one when it
//              is an ascending column of a number or date type: the index
//              read from the first entry of the range to its end; an ORDER
//              BY of the index's columns (then rowid), in its order or the
//              reverse, is the index's order and needs no sort
//   scan       every row in page order (also rowid order)
// SQLite checks every constraint again on the rows given (none is left to
// the index alone): an index of text finds the rows whose keys match, Jet's
// comparison, and SQLite's JETTEXT comparison decides.
//
// Errors reach SQLite as "jettext:<number>:<text>" (see SqliteFailure).
#include "platform/daoengine/DaoFileIo.h"
#include "platform/daoengine/DaoJetStore.h"
#include "platform/daoengine/DaoObjects.h"
#include "platform/daoengine/DaoStorage.h"
#include "platform/daoengine/jet/JetBytes.h"
#include "platform/daoengine/jet/JetFile.h"
#include "platform/daoengine/jet/JetJournal.h"
#include "platform/daoengine/jet/JetKey.h"
#include "platform/daoengine/jet/JetRowPage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace daoengine {

namespace {

constexpr const char *kModuleName = "jet";
// The table whose writes carry changes of the design (JetStore::Design).
constexpr const char *kDesignTable = "__dao_jetdesign";

enum PlanKind { PlanScan = 0, PlanRowid = 1, PlanIndex = 2 };
enum Bound { BoundNone = 0, BoundOpen = 1, BoundClosed = 2 };

struct Plan {
    int kind = PlanScan;
    bool backward = false;
    int lower = BoundNone;  // GT open, GE closed
    int upper = BoundNone;  // LT open, LE closed
    int eq = 0;
    int index = 0;

    int Encode() const { return kind | (backward << 2) | (lower << 3) | (upper << 5) | (eq << 7) | (index << 11); }
    static Plan Decode(int n)
    {
        Plan p;
        p.kind = n & 3;
        p.backward = (n >> 2) & 1;
        p.lower = (n >> 3) & 3;
        p.upper = (n >> 5) & 3;
        p.eq = (n >> 7) & 15;
        p.index = (n >> 11) & 0xFF;
        return p;
    }
};

struct JetVtab {
    sqlite3_vtab base;
    JetStore *store;
    JetStoreTable *table;
};

struct JetCursor {
    sqlite3_vtab_cursor base;
    JetVtab *tab = nullptr;
    Plan plan;
    bool eof = true;
    uint32_t dp = 0;
    // scan
    std::vector<uint32_t> pages;
    size_t pageAt = 0;
    int row = -1;
    // index
    QByteArray start, end, current;
    // the current row's bytes
    QByteArray rowBytes;
    bool rowRead = false;
};

QByteArray Utf8(const QString &s) { return s.toUtf8(); }

int SetError(sqlite3_vtab *v, int number, const QString &text)
{
    return SetVtabError(v, number, text);
}

Variant ValueOf(sqlite3_value *v)
{
    return ReadSqliteValue(v);
}

// A value as the engine's own tables hold it (see BindValue).
void Result(sqlite3_context *ctx, const Variant &v)
{
    switch (v.Type()) {
    case VT_EMPTY:
    case VT_NULL: sqlite3_result_null(ctx); break;
    case VT_BOOL: sqlite3_result_int(ctx, v.RawBool() ? -1 : 0); break;
    case VT_UI1: sqlite3_result_int(ctx, v.RawUI1()); break;
    case VT_I2: sqlite3_result_int(ctx, v.RawI2()); break;
    case VT_I4: sqlite3_result_int(ctx, v.RawI4()); break;
    case VT_I8: sqlite3_result_int64(ctx, v.RawI8()); break;
    case VT_R4: sqlite3_result_double(ctx, v.RawR4()); break;
    case VT_R8:
    case VT_DATE: sqlite3_result_double(ctx, v.RawR8()); break;
    case VT_CY: sqlite3_result_double(ctx, v.RawCY().ToDouble()); break;
    case VT_BSTR: {
        const QString &s = v.RawString();
        sqlite3_result_text16(ctx, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
        break;
    }
    case VT_BYTEARRAY: {
        const QByteArray &b = v.RawBytes();
        sqlite3_result_blob(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QString s = v.ToString();
        sqlite3_result_text16(ctx, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
    }
    }
}

// The smallest byte string greater than every string that starts with
// `prefix` (empty: none, every string starting with 0xFF bytes only).
QByteArray After(QByteArray prefix)
{
    while (!prefix.isEmpty() && uint8_t(prefix.back()) == 0xFF)
        prefix.chop(1);
    if (!prefix.isEmpty())
        prefix.back() = char(uint8_t(prefix.back()) + 1);
    return prefix;
}

bool RangeType(int jetType)
{
    switch (jetType) {
    case jetkey::TypeByte:
    case jetkey::TypeInteger:
    case jetkey::TypeLong:
    case jetkey::TypeCurrency:
    case jetkey::TypeSingle:
    case jetkey::TypeDouble:
    case jetkey::TypeDateTime: return true;
    default: return false;
    }
}

// ------------------------------------------------------------------ schema

int Connect(sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **out, char **err)
{
    auto *store = static_cast<JetStore *>(aux);
    if (argc < 3) {
        *err = sqlite3_mprintf("no table named");
        return SQLITE_ERROR;
    }
    if (std::strcmp(argv[2], kDesignTable) == 0) {
        const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(op)");
        if (rc != SQLITE_OK)
            return rc;
        auto *v = new JetVtab{};
        v->store = store;
        v->table = nullptr;
        *out = &v->base;
        return SQLITE_OK;
    }
    JetStoreTable *t = store->Table(QString::fromUtf8(argv[2]));
    if (!t) {
        *err = sqlite3_mprintf("jettext:%d:%s", int(kErrInputTableNotFound),
                               Utf8(JetErrorText(kErrInputTableNotFound, {QString::fromUtf8(argv[2])})).constData());
        return SQLITE_ERROR;
    }
    QStringList cols;
    for (const ColumnDef &c : t->columns)
        cols << QuoteName(c.name) + QLatin1Char(' ') + (c.IsAutoNumber() ? QStringLiteral("INTEGER") : SqlTypeOf(c));
    const QByteArray sql = Utf8(QStringLiteral("CREATE TABLE x(%1)").arg(cols.join(QStringLiteral(", "))));
    const int rc = sqlite3_declare_vtab(db, sql.constData());
    if (rc != SQLITE_OK)
        return rc;
    auto *v = new JetVtab{};
    v->store = store;
    v->table = t;
    *out = &v->base;
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab *v)
{
    delete reinterpret_cast<JetVtab *>(v);
    return SQLITE_OK;
}

// ------------------------------------------------------------------ plans

int BestIndex(sqlite3_vtab *vt, sqlite3_index_info *info)
{
    auto *v = reinterpret_cast<JetVtab *>(vt);
    if (!v->table) {
        info->idxNum = -1;
        info->estimatedCost = 1;
        info->estimatedRows = 0;
        return SQLITE_OK;
    }
    const JetStoreTable &t = *v->table;
    const double rows = std::max<double>(1, t.rows ? t.rows->def().rowCount : 1000);
    const double depth = std::log2(rows) + 1;
    auto usable = [&](int i) { return info->aConstraint[i].usable != 0; };

    // The whole table in page order.
    Plan best;
    double bestCost = rows + 10;
    double bestRows = rows;
    bool bestOrdered = info->nOrderBy == 1 && info->aOrderBy[0].iColumn < 0 && !info->aOrderBy[0].desc;
    std::vector<int> bestArgs;
    QByteArray bestOps;
    bool bestUnique = false;

    for (int i = 0; i < info->nConstraint; ++i)
        if (usable(i) && info->aConstraint[i].iColumn < 0 && info->aConstraint[i].op == SQLITE_INDEX_CONSTRAINT_EQ) {
            best = Plan();
            best.kind = PlanRowid;
            bestCost = 1;
            bestRows = 1;
            bestArgs = {i};
            bestUnique = true;
            bestOrdered = info->nOrderBy == 0;
            break;
        }
    if (t.rows) {
        const JetTableDef &def = t.rows->def();
        for (size_t x = 0; x < def.indexes.size() && x < 256; ++x) {
            const JetPhysicalIndex &ix = def.indexes[x];
            Plan p;
            p.kind = PlanIndex;
            p.index = int(x);
            std::vector<int> args;
            QByteArray ops;  // per equal column: '=' (Null matches nothing) or 'i' (IS: Null matches Null)
            for (const JetIndexColumn &k : ix.columns) {
                int found = -1;
                for (int i = 0; i < info->nConstraint && found < 0; ++i)
                    if (usable(i) && info->aConstraint[i].iColumn == k.column
                        && (info->aConstraint[i].op == SQLITE_INDEX_CONSTRAINT_EQ
                            || info->aConstraint[i].op == SQLITE_INDEX_CONSTRAINT_IS))
                        found = i;
                if (found < 0 || p.eq >= 10)
                    break;
                args.push_back(found);
                ops.append(info->aConstraint[found].op == SQLITE_INDEX_CONSTRAINT_IS ? 'i' : '=');
                ++p.eq;
            }
            int lowerArg = -1, upperArg = -1;
            if (size_t(p.eq) < ix.columns.size() && !ix.columns[size_t(p.eq)].descending
                && RangeType(def.columns[size_t(ix.columns[size_t(p.eq)].column)].type)) {
                const int column = ix.columns[size_t(p.eq)].column;
                for (int i = 0; i < info->nConstraint; ++i) {
                    if (!usable(i) || info->aConstraint[i].iColumn != column)
                        continue;
                    switch (info->aConstraint[i].op) {
                    case SQLITE_INDEX_CONSTRAINT_GT: if (lowerArg < 0) { lowerArg = i; p.lower = BoundOpen; } break;
                    case SQLITE_INDEX_CONSTRAINT_GE: if (lowerArg < 0) { lowerArg = i; p.lower = BoundClosed; } break;
                    case SQLITE_INDEX_CONSTRAINT_LT: if (upperArg < 0) { upperArg = i; p.upper = BoundOpen; } break;
                    case SQLITE_INDEX_CONSTRAINT_LE: if (upperArg < 0) { upperArg = i; p.upper = BoundClosed; } break;
                    default: break;
                    }
                }
            }
            // The order the index gives, forward or backward.
            bool ordered = info->nOrderBy > 0;
            if (ordered) {
                const bool firstDesc = info->aOrderBy[0].desc;
                p.backward = info->aOrderBy[0].iColumn >= 0 && firstDesc != ix.columns[0].descending;
                for (int o = 0; o < info->nOrderBy && ordered; ++o) {
                    const auto &term = info->aOrderBy[o];
                    if (size_t(o) < ix.columns.size()) {
                        ordered = term.iColumn == ix.columns[size_t(o)].column
                                  && bool(term.desc) == (ix.columns[size_t(o)].descending != p.backward);
                    } else {
                        ordered = o == int(ix.columns.size()) && term.iColumn < 0 && bool(term.desc) == p.backward
                                  && o == info->nOrderBy - 1;
                    }
                }
            }
            if (p.eq == 0 && p.lower == BoundNone && p.upper == BoundNone && !ordered)
                continue;
            const bool unique = ix.unique() && size_t(p.eq) == ix.columns.size();
            double n = rows;
            for (int e = 0; e < p.eq; ++e)
                n /= 10;
            if (p.lower)
                n /= 3;
            if (p.upper)
                n /= 3;
            if (unique)
                n = 1;
            n = std::max(1.0, n);
            const double cost = depth + n * 1.5 + (p.eq == 0 && !p.lower && !p.upper ? rows * 0.1 : 0);
            const bool better = cost < bestCost || (ordered && !bestOrdered && cost < bestCost + rows * depth);
            if (!better)
                continue;
            best = p;
            bestCost = cost;
            bestRows = n;
            bestOrdered = ordered;
            bestUnique = unique;
            bestArgs = args;
            bestOps = ops;
            if (lowerArg >= 0)
                bestArgs.push_back(lowerArg);
            if (upperArg >= 0)
                bestArgs.push_back(upperArg);
        }
    }
    for (size_t a = 0; a < bestArgs.size(); ++a) {
        info->aConstraintUsage[bestArgs[a]].argvIndex = int(a) + 1;
        info->aConstraintUsage[bestArgs[a]].omit = 0;
    }
    info->idxNum = best.Encode();
    if (!bestOps.isEmpty()) {
        info->idxStr = sqlite3_mprintf("%s", bestOps.constData());
        info->needToFreeIdxStr = 1;
    }
    info->estimatedCost = bestCost;
    info->estimatedRows = sqlite3_int64(bestRows);
    info->orderByConsumed = bestOrdered ? 1 : 0;
    if (bestUnique)
        info->idxFlags |= SQLITE_INDEX_SCAN_UNIQUE;
    return SQLITE_OK;
}

// ---------------------------------------------------------------- cursors

int Open(sqlite3_vtab *v, sqlite3_vtab_cursor **out)
{
    auto *c = new JetCursor;
    c->tab = reinterpret_cast<JetVtab *>(v);
    *out = &c->base;
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor *c)
{
    delete reinterpret_cast<JetCursor *>(c);
    return SQLITE_OK;
}

int Damaged(JetCursor *c, const QString &why)
{
    const QString path = QDir::toNativeSeparators(c->tab->store->Path());
    const QString &unreadable = c->tab->store->Db().file().readFailure();
    if (!unreadable.isEmpty())
        return SetError(&c->tab->base, kErrCannotOpenDatabase,
                        QStringLiteral("Cannot read the database '%1': %2.").arg(path, unreadable));
    return SetError(&c->tab->base, kErrCannotOpenDatabase,
                    QStringLiteral("The database '%1' is damaged: table '%2': %3. Repair it in Marquelle.")
                        .arg(path, c->tab->table->name, why));
}

// The next live row of a scan from (pageAt, row + 1) on; false and *why
// when a page of the file cannot be read (a page the table's map names
// beyond the end of the file, or one of another use, is passed over).
bool ScanOn(JetCursor *c, QString *why)
{
    const JetTableRows &rows = *c->tab->table->rows;
    for (++c->row; c->pageAt < c->pages.size(); ++c->pageAt, c->row = 0) {
        bool readable = true;
        const uint8_t *p = rows.ownDataPage(c->pages[c->pageAt], &readable, why);
        if (!readable) {
            c->eof = true;
            return false;
        }
        if (!p)
            continue;
        const int n = std::min(jetrows::rowCount(p), jetrows::MaxRows);
        for (; c->row < n; ++c->row)
            if (!(jetrows::slot(p, c->row) & jetrows::Deleted)) {
                c->dp = jetbytes::dataPointer(c->pages[c->pageAt], c->row);
                c->eof = false;
                c->rowRead = false;
                return true;
            }
    }
    c->eof = true;
    return true;
}

// Positions on `entry` (an index entry) when it lies within the range.
void IndexAt(JetCursor *c, const QByteArray &entry)
{
    c->eof = entry.isEmpty() || (!c->end.isEmpty() && JetIndexTree::compare(entry, c->end) >= 0)
             || JetIndexTree::compare(entry, c->start) < 0;
    if (c->eof)
        return;
    c->current = entry;
    c->dp = JetIndexTree::entryPointer(entry);
    c->rowRead = false;
}

// A read the file refused on the way (a page it could not give, or its
// error state) fails the call, whatever the cursor made of the rest.
int Checked(JetCursor *c, int rc)
{
    if (rc == SQLITE_OK && !c->tab->store->Db().file().readFailure().isEmpty())
        return Damaged(c, QString());
    return rc;
}

int FilterRows(sqlite3_vtab_cursor *cur, int idxNum, const char *idxStr, int argc, sqlite3_value **argv)
{
    auto *c = reinterpret_cast<JetCursor *>(cur);
    c->plan = Plan::Decode(idxNum);
    c->eof = true;
    c->rowRead = false;
    if (!c->tab->table || !c->tab->table->rows || idxNum < 0)
        return SQLITE_OK;
    c->tab->store->Db().file().trim();
    JetStoreTable &t = *c->tab->table;
    try {
        if (c->plan.kind == PlanRowid) {
            if (argc < 1 || sqlite3_value_type(argv[0]) != SQLITE_INTEGER)
                return SQLITE_OK;
            const int64_t rowid = sqlite3_value_int64(argv[0]);
            if (rowid < 0 || rowid > INT32_MAX * int64_t(2))
                return SQLITE_OK;
            const uint32_t dp = uint32_t(rowid);
            const JetPageFile &file = c->tab->store->Db().file();
            const uint8_t *p = file.page(dp >> 8);
            if (!p && file.pageUnreadable())
                return Damaged(c, file.pageError());
            const int row = int(dp & 0xFF);
            if (!p || p[0] != 0x01 || jetbytes::get32(p + 4) != t.rows->def().tdefPage || row >= jetrows::rowCount(p)
                || (jetrows::slot(p, row) & jetrows::Deleted))
                return SQLITE_OK;
            c->dp = dp;
            c->eof = false;
            return SQLITE_OK;
        }
        if (c->plan.kind == PlanScan) {
            bool readable = true;
            c->pages = t.rows->dataPages(&readable);
            if (!readable)
                return Damaged(c, c->tab->store->Db().file().pageError());
            c->pageAt = 0;
            c->row = -1;
            QString why;
            return ScanOn(c, &why) ? SQLITE_OK : Damaged(c, why);
        }
        // An index range.
        const JetTableDef &def = t.rows->def();
        if (size_t(c->plan.index) >= def.indexes.size())
            return SQLITE_OK;
        const JetPhysicalIndex &ix = def.indexes[size_t(c->plan.index)];
        int arg = 0;
        // A key of the column's type; false when no stored value can equal it.
        auto keyValue = [&](int column, sqlite3_value *value, Variant *out) {
            const Variant raw = ValueOf(value);
            if (raw.IsNull())
                return false;
            try {
                *out = CoerceToColumn(t.columns[size_t(column)], raw, false);
            } catch (const JetFailure &) {
                return false;
            }
            return !out->IsNull();
        };
        std::vector<Variant> eq;
        for (int e = 0; e < c->plan.eq; ++e) {
            Variant k;
            if (arg >= argc)
                return SQLITE_OK;
            const bool is = idxStr && int(std::strlen(idxStr)) > e && idxStr[e] == 'i';
            if (is && sqlite3_value_type(argv[arg]) == SQLITE_NULL) {
                ++arg;
                eq.push_back(Variant::Null());  // IS Null: the Null key
                continue;
            }
            if (!keyValue(ix.columns[size_t(e)].column, argv[arg++], &k))
                return SQLITE_OK;  // nothing equals Null, nor a value the column cannot hold
            eq.push_back(k);
        }
        QString why;
        QByteArray prefix;
        if (!t.rows->keyPrefix(size_t(c->plan.index), eq, &prefix, &why))
            return SQLITE_OK;
        c->start = prefix;
        c->end = After(prefix);
        const bool anyRange = c->plan.lower || c->plan.upper;
        if (anyRange)
            c->start = prefix + QByteArray(1, char(0x7F));  // Null never falls in a range
        auto bound = [&](int op, bool lower) {
            if (!op || arg >= argc)
                return;
            Variant k;
            if (!keyValue(ix.columns[size_t(c->plan.eq)].column, argv[arg++], &k))
                return;  // left to SQLite's own comparison
            std::vector<Variant> values = eq;
            values.push_back(k);
            QByteArray key;
            if (!t.rows->keyPrefix(size_t(c->plan.index), values, &key, nullptr))
                return;
            if (lower)
                c->start = op == BoundClosed ? key : After(key);
            else
                c->end = op == BoundOpen ? key : After(key);
        };
        bound(c->plan.lower, true);
        bound(c->plan.upper, false);
        JetIndexTree &tree = t.rows->tree(size_t(c->plan.index));
        QByteArray entry;
        bool ok;
        if (!c->plan.backward)
            ok = tree.lowerBound(c->start, &entry, &why);
        else
            ok = tree.lastBelow(c->end.isEmpty() ? QByteArray(JetIndexTree::MaxEntrySize + 8, char(0xFF)) : c->end,
                                &entry, &why);
        if (!ok)
            return Damaged(c, why);
        IndexAt(c, entry);
        return SQLITE_OK;
    } catch (const JetFailure &f) {
        return SetError(&c->tab->base, f.number, f.description);
    } catch (...) {
        return SetError(&c->tab->base, 3000, QStringLiteral("an unexpected failure"));
    }
}

int Filter(sqlite3_vtab_cursor *cur, int idxNum, const char *idxStr, int argc, sqlite3_value **argv)
{
    return Checked(reinterpret_cast<JetCursor *>(cur), FilterRows(cur, idxNum, idxStr, argc, argv));
}

int NextRow(sqlite3_vtab_cursor *cur)
{
    auto *c = reinterpret_cast<JetCursor *>(cur);
    if (c->eof)
        return SQLITE_OK;
    // Between rows no cursor holds a page of the cache: it may shrink to
    // its bound, so a table read whole keeps only a few of its pages.
    c->tab->store->Db().file().trim();
    try {
        switch (c->plan.kind) {
        case PlanRowid: c->eof = true; return SQLITE_OK;
        case PlanScan: {
            QString why;
            return ScanOn(c, &why) ? SQLITE_OK : Damaged(c, why);
        }
        default: break;
        }
        JetIndexTree &tree = c->tab->table->rows->tree(size_t(c->plan.index));
        QByteArray entry;
        QString why;
        const bool ok = c->plan.backward ? tree.lastBelow(c->current, &entry, &why)
                                         : tree.lowerBound(c->current + '\0', &entry, &why);
        if (!ok)
            return Damaged(c, why);
        IndexAt(c, entry);
        return SQLITE_OK;
    } catch (...) {
        return SetError(&c->tab->base, 3000, QStringLiteral("an unexpected failure"));
    }
}

int Next(sqlite3_vtab_cursor *cur) { return Checked(reinterpret_cast<JetCursor *>(cur), NextRow(cur)); }

int Eof(sqlite3_vtab_cursor *cur) { return reinterpret_cast<JetCursor *>(cur)->eof ? 1 : 0; }

int Column(sqlite3_vtab_cursor *cur, sqlite3_context *ctx, int n)
{
    auto *c = reinterpret_cast<JetCursor *>(cur);
    JetStoreTable &t = *c->tab->table;
    QString why;
    try {
        if (!c->rowRead) {
            if (!t.rows->rowBytes(c->dp, &c->rowBytes, &why)) {
                sqlite3_result_error(ctx, "jettext:3049:a row cannot be read", -1);
                return Damaged(c, why);
            }
            c->rowRead = true;
        }
        Variant v;
        if (!t.rows->column(c->rowBytes, size_t(n), &v, &why)) {
            sqlite3_result_error(ctx, "jettext:3049:a field cannot be read", -1);
            return Damaged(c, why);
        }
        Result(ctx, v);
        return SQLITE_OK;
    } catch (...) {
        sqlite3_result_error(ctx, "jettext:3000:an unexpected failure", -1);
        return SQLITE_ERROR;
    }
}

int Rowid(sqlite3_vtab_cursor *cur, sqlite3_int64 *out)
{
    *out = reinterpret_cast<JetCursor *>(cur)->dp;
    return SQLITE_OK;
}

// ------------------------------------------------------------------ writes

int Update(sqlite3_vtab *vt, int argc, sqlite3_value **argv, sqlite3_int64 *rowid)
{
    auto *v = reinterpret_cast<JetVtab *>(vt);
    JetStore &store = *v->store;
    if (!v->table) {
        try {
            store.RunPendingDesign();
            *rowid = 1;
            return SQLITE_OK;
        } catch (const JetFailure &f) {
            return SetError(vt, f.number, f.description);
        } catch (...) {
            return SetError(vt, 3000, QStringLiteral("an unexpected failure"));
        }
    }
    JetStoreTable &t = *v->table;
    try {
        if (argc == 1) {
            store.Remove(t, sqlite3_value_int64(argv[0]));
            return SQLITE_OK;
        }
        std::vector<Variant> values;
        values.reserve(size_t(argc - 2));
        for (int i = 2; i < argc; ++i)
            values.push_back(ValueOf(argv[i]));
        values.resize(t.columns.size());
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            if (sqlite3_value_type(argv[1]) != SQLITE_NULL)
                return SetError(vt, kErrInvalidOperation,
                                QStringLiteral("The place of a row in table '%1' is given by the file.").arg(t.name));
            *rowid = store.Insert(t, values);
            return SQLITE_OK;
        }
        const int64_t old = sqlite3_value_int64(argv[0]);
        if (sqlite3_value_type(argv[1]) != SQLITE_INTEGER || sqlite3_value_int64(argv[1]) != old)
            return SetError(vt, kErrInvalidOperation,
                            QStringLiteral("The place of a row in table '%1' is given by the file.").arg(t.name));
        store.Update(t, old, values);
        return SQLITE_OK;
    } catch (const JetFailure &f) {
        return SetError(vt, f.number, f.description);
    } catch (...) {
        return SetError(vt, 3000, QStringLiteral("an unexpected failure"));
    }
}

// ------------------------------------------------------------ transactions

JetStore &StoreOf(sqlite3_vtab *v) { return *reinterpret_cast<JetVtab *>(v)->store; }

int Begin(sqlite3_vtab *v)
{
    StoreOf(v).Begin();
    return SQLITE_OK;
}

int Sync(sqlite3_vtab *v)
{
    QString why;
    if (StoreOf(v).Sync(&why))
        return SQLITE_OK;
    SetError(v, 3040, why);
    return SQLITE_IOERR;
}

int Commit(sqlite3_vtab *v)
{
    StoreOf(v).Commit();
    return SQLITE_OK;
}

int Rollback(sqlite3_vtab *v)
{
    StoreOf(v).Rollback();
    return SQLITE_OK;
}

int Savepoint(sqlite3_vtab *v, int n)
{
    StoreOf(v).Savepoint(n);
    return SQLITE_OK;
}

int Release(sqlite3_vtab *v, int n)
{
    StoreOf(v).Release(n);
    return SQLITE_OK;
}

int RollbackTo(sqlite3_vtab *v, int n)
{
    StoreOf(v).RollbackTo(n);
    return SQLITE_OK;
}

// The file's table was renamed first (JetStore::RenameTable).
int Rename(sqlite3_vtab *, const char *) { return SQLITE_OK; }

const sqlite3_module kModule = {
    2,            // iVersion: savepoints
    Connect,      // xCreate
    Connect,      // xConnect
    BestIndex,
    Disconnect,   // xDisconnect
    Disconnect,   // xDestroy
    Open,
    Close,
    Filter,
    Next,
    Eof,
    Column,
    Rowid,
    Update,
    Begin,
    Sync,
    Commit,
    Rollback,
    nullptr,      // xFindFunction
    Rename,
    Savepoint,
    Release,
    RollbackTo,
    nullptr,      // xShadowName
};

// jet_next_autonumber(table): the AutoNumber a new row of the table gets.
void NextAutoNumber(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *store = static_cast<JetStore *>(sqlite3_user_data(ctx));
    const void *name = sqlite3_value_text16(argv[0]);
    const JetStoreTable *t =
        name ? store->Table(QString(static_cast<const QChar *>(name), sqlite3_value_bytes16(argv[0]) / 2)) : nullptr;
    if (!t || !t->rows)
        sqlite3_result_int(ctx, 1);
    else
        sqlite3_result_int64(ctx, store->NextAutoNumber(*t));
}

// Why a damaged file is not written in place (the open says it so, and
// says it again when the copy cannot read the file either).
QString DamagedReason(const QString &what)
{
    return QStringLiteral("it is damaged (%1); repair it in Marquelle").arg(what);
}

}  // namespace

void PlayBackJetJournal(const QString &path, Connection &lock, bool mayWrite)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty())
        return;
    const QString native = QDir::toNativeSeparators(path);
    // The file is opened through its lock's descriptor: what is at its name
    // by now may be another file, whose journal its own writer, holding
    // that file, may still be at work on.
    const QByteArray name = QFile::encodeName(lock.LockedFileName());
    // What a journal beside the file comes to: played back where `write`
    // and the file may be written, else only looked for.
    const auto recoverHeld = [&](bool write, QString *why) {
        jetjournal::Mode mode = write ? jetjournal::Mode::PlayBack : jetjournal::Mode::Look;
        // O_NONBLOCK: never held up by a named pipe.
        int fd = write ? daofileio::Open(daofileio::Kind::Database, name.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK)
                       : -1;
        if (fd < 0) {
            mode = jetjournal::Mode::Look;
            fd = daofileio::Open(daofileio::Kind::Database, name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0)
                return jetjournal::Recovery::None;  // the open that follows says why
        }
        const jetjournal::Recovery r = jetjournal::recover(resolved, fd, mode, why);
        ::close(fd);
        return r;
    };
    if (recoverHeld(false, nullptr) == jetjournal::Recovery::None)
        return;
    // Where the file may be written, a journal a stopped writer left is
    // played back, under the exclusive lock; elsewhere (no permission to
    // write it, or an open that may not) one is only looked for.
    const auto deal = [&](bool write) {
        QString why;
        switch (recoverHeld(write, &why)) {
        case jetjournal::Recovery::None:
        case jetjournal::Recovery::RolledBack: return;
        case jetjournal::Recovery::Hot:
            ThrowJetText(kErrCannotOpenFile, QStringLiteral("Cannot open the database '%1': %2, which only an open with "
                                                            "permission to write the file can undo.")
                                                 .arg(native, why));
        case jetjournal::Recovery::Failed:
            ThrowJetText(kErrDiskIo, QStringLiteral("Cannot open the database '%1': %2.").arg(native, why));
        default: ThrowJetText(kErrCannotOpenDatabase, QStringLiteral("Cannot open the database '%1': %2.").arg(native, why));
        }
    };
    if (!mayWrite) {
        deal(false);
        return;
    }
    lock.RunExclusive([&] { deal(true); });
}

void HoldForWriting(DbState &db)
{
    if (!db.jetStore)
        return;
    Connection *conn = &db.conn;
    JetStore *store = db.jetStore;
    store->BeforeFirstWrite = [conn, store] {
        if (conn->TakeForWriting())
            return;
        if (!conn->HoldsFile())
            store->Db().file().stopReading(
                QStringLiteral("another program took the file while it was read; close it and open it again"));
        ThrowJet(kErrLockedByUser, {QStringLiteral("admin"), LocalHostName()});
    };
}

bool OpenJetInPlace(DbState &db, const QString &path, QString *unwritable, bool readOnly)
{
    JetPageFile::Refusal refusal = JetPageFile::Refusal::None;
    QString why;
    std::unique_ptr<JetDatabase> file = JetDatabase::open(path, &why, &refusal, readOnly);
    const QString native = QDir::toNativeSeparators(path);
    if (!file && readOnly)
        return false;
    // The file opened is the one whose lock the connection holds (not one
    // put in its place since).
    if (file && !(file->file().fileId() == db.conn.LockedFile()))
        ThrowJetText(kErrCannotOpenDatabase,
                     QStringLiteral("Cannot open the database '%1': another program replaced it while it was being "
                                    "opened. Open it again.")
                         .arg(native));
    // Read in place, every table's rows and index keys must be ones this
    // engine knows how to read; a file with any other is read from a copy.
    if (readOnly)
        for (const QString &name : file->tableNames())
            if (JetTableRows *t = file->table(name); !t || !t->def().unwritableReason().isEmpty())
                return false;
    if (!file) {
        switch (refusal) {
        case JetPageFile::Refusal::Missing: ThrowJet(kErrFileNotFound, {path});
        case JetPageFile::Refusal::InUse: ThrowJet(kErrFileInUse, {path});
        case JetPageFile::Refusal::ReadOnly:
            ThrowJetText(kErrCannotOpenFile,
                         QStringLiteral("Cannot open the database '%1' for writing: %2. Open it read-only, or give "
                                        "yourself permission to change the file.")
                             .arg(native, why));
        case JetPageFile::Refusal::Journal:
            ThrowJetText(kErrCannotOpenDatabase, QStringLiteral("Cannot open the database '%1': %2.").arg(native, why));
        case JetPageFile::Refusal::Failed:
            ThrowJetText(kErrDiskIo, QStringLiteral("Cannot open the database '%1': %2.").arg(native, why));
        case JetPageFile::Refusal::Damaged:
            if (unwritable)
                *unwritable = DamagedReason(why);
            return false;
        default:
            if (unwritable)
                *unwritable = why;
            return false;
        }
    }
    // The design is read from that file too, through the lock's descriptor:
    // another file put at the name meanwhile would give another design to
    // the pages written.
    ::JetError error;
    const QString locked = db.conn.LockedFileName();
    std::unique_ptr<::JetFile> design = ::JetFile::openMapped(locked, &error);
    error.message.replace(locked, path);
    if (!design) {
        if (unwritable && !readOnly)
            *unwritable = error.failure == ::JetFailure::Damaged ? DamagedReason(error.message) : error.message;
        return false;
    }
    auto store = std::make_unique<JetStore>(std::move(file), path, db);
    JetStore *s = store.get();
    sqlite3 *handle = db.conn.Handle();
    if (sqlite3_create_module_v2(handle, kModuleName, &kModule, store.release(),
                                 [](void *p) { delete static_cast<JetStore *>(p); })
            != SQLITE_OK
        || sqlite3_create_function_v2(handle, "jet_next_autonumber", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, s,
                                      NextAutoNumber, nullptr, nullptr, nullptr)
               != SQLITE_OK)
        ThrowJet(3035);
    db.jetStore = s;
    db.catalog->SetVirtualModule(QString::fromLatin1(kModuleName));
    db.conn.Exec(QStringLiteral("BEGIN"));
    try {
        db.conn.Exec(QStringLiteral("CREATE VIRTUAL TABLE %1 USING %2").arg(QLatin1String(kDesignTable), QLatin1String(kModuleName)));
        for (TableDef def : JetFileTableDefs(*design)) {
            for (ColumnDef &c : def.columns)
                if (c.type == dao::dbGUID) {
                    c.type = dao::dbBinary;
                    c.size = 16;
                }
            std::vector<IndexDef> indexes;
            indexes.swap(def.indexes);
            s->AddTable(def);
            db.catalog->CreateTable(def);
            for (const IndexDef &d : indexes) {
                try {
                    db.catalog->AddIndex(def.name, d);
                } catch (const JetFailure &) {
                }
            }
        }
        for (const RelationRec &r : JetFileRelations(*design)) {
            try {
                db.catalog->AddRelation(r);
                s->KeepRelation(r);
            } catch (const JetFailure &) {
            }
        }
        KeepJetLinksAndProperties(*db.catalog, s->Links(), JetFileProperties(*design));
        db.conn.Exec(QStringLiteral("COMMIT"));
    } catch (...) {
        db.conn.Exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    db.catalog->Load();
    // From here on the catalogue has the file make each change of its
    // design first.
    db.catalog->SetStorage(s);
    Connection *conn = &db.conn;
    s->Written = [conn](int op, const char *table, int64_t rowid) { conn->NotifyWrite(op, table, rowid); };
    if (readOnly)
        db.conn.MarkReadOnly();
    return true;
}

}  // namespace daoengine
