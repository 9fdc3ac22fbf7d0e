/*
 * Keeps a list of prefixes with the next reference number of each, sorted case-insensitively, and
 * loads and stores it in the AutoReference table. Find is a binary search that returns either the
 * match or the insertion point, which lets Add and NextNumber keep the list sorted and free of
 * duplicates. Reading and saving use the caller's database, or else the source installed by
 * SetApplicationDatabase.
 */
#include "core/AutoReference.h"

#include "dao/DAO3x.h"

namespace {

// A function-local static, so the source exists on first use regardless of static initialisation
// order.
std::function<DAODatabase *()> &ApplicationDatabase()
{
    static std::function<DAODatabase *()> source;
    return source;
}

DAODatabase *DatabaseOrApplications(DAODatabase *given)
{
    // Null when neither a database nor a source is given; both callers then do nothing.
    if (given)
        return given;
    const auto &source = ApplicationDatabase();
    return source ? source() : nullptr;
}

const QString TableName = QStringLiteral("AutoReference");
constexpr uint8_t dbOpenTable = 1;

} // namespace

void TAutoReference::SetApplicationDatabase(std::function<DAODatabase *()> source)
{
    ApplicationDatabase() = std::move(source);
}

size_t TAutoReference::Find(const QString &Chr, bool &found) const
{
    size_t lo = 0, hi = FNumber.size();
    // For list [A, C], finding "b": mid 1 (C > b) sets hi 1, mid 0 (A < b) sets lo 1; the result
    // is 1 with found false.
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const int c = QString::compare(FNumber[mid].Chr, Chr, Qt::CaseInsensitive);
        if (c == 0) {
            found = true;
            return mid;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    found = false;
    return lo;
}

void TAutoReference::Add(const QString &Chr, int number)
{
    bool found;
    const size_t at = Find(Chr, found);
    if (!found)  // duplicates are ignored: the first number stays
        FNumber.insert(FNumber.begin() + static_cast<std::ptrdiff_t>(at), TEntry{Chr, number});
}

int TAutoReference::NextNumber(const QString &Chr)
{
    // Stored prefixes are upper-cased; the case-insensitive Find would match any case anyway.
    const QString key = Chr.toUpper();
    bool found;
    const size_t at = Find(key, found);
    if (found)
        return FNumber[at].Number++;
    // A new prefix hands out 1 now and stores 2 as its next number.
    FNumber.insert(FNumber.begin() + static_cast<std::ptrdiff_t>(at), TEntry{key, 2});
    return 1;
}

void TAutoReference::ReadFromDB(DAODatabase *Database)
{
    // Cleared first, so a failure partway leaves only the rows read so far.
    FNumber.clear();
    DAODatabase *db = DatabaseOrApplications(Database);
    if (!db)
        return;
    try {
        auto rs = db->OpenRecordset(TableName, Variant(dbOpenTable));
        if (!rs->EOF_())
            rs->MoveFirst();
        while (!rs->EOF_()) {
            try {
                const int number = rs->GetCollect(QStringLiteral("Number")).ToInt();
                const Variant chr = rs->GetCollect(QStringLiteral("Chr"));
                // A Null prefix becomes empty; Add drops a duplicate, keeping the first row's
                // number.
                Add(chr.IsNull() ? QString() : chr.ToString(), number);
            } catch (const std::exception &) {
                // a bad row (a Null number, say) is skipped
            }
            rs->MoveNext();
        }
    } catch (const std::exception &) {
        // the list keeps what was read
    }
}

void TAutoReference::SaveToDB(DAODatabase *Database)
{
    if (FNumber.empty()) {
        // An empty list reloads the table instead of wiping it.
        ReadFromDB(Database);
        return;
    }
    DAODatabase *db = DatabaseOrApplications(Database);
    if (!db)
        return;
    // A rollback is tried only after BeginTrans has succeeded.
    bool inTransaction = false;
    try {
        db->BeginTrans();
        inTransaction = true;
        db->Execute(QStringLiteral("DELETE FROM AutoReference"));
        {
            // The inner block ends the recordset's life before the commit.
            auto rs = db->OpenRecordset(TableName, Variant(dbOpenTable));
            for (const TEntry &e : FNumber) {
                // Empty prefixes are never written.
                if (e.Chr.isEmpty())
                    continue;
                try {
                    rs->AddNew();
                    rs->SetCollect(QStringLiteral("Chr"), e.Chr);
                    rs->SetCollect(QStringLiteral("Number"), e.Number);
                    rs->Update();
                } catch (const std::exception &) {
                    try {
                        // The failed row's pending edit is discarded and the loop goes on with the
                        // next entry.
                        rs->CancelUpdate();
                    } catch (const std::exception &) {
                    }
                }
            }
        }
        db->CommitTrans();
    } catch (const std::exception &) {
        if (inTransaction) {
            try {
                db->Rollback();
            } catch (const std::exception &) {
            }
        }
    }
}
