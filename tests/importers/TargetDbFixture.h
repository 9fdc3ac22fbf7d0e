#pragma once

#include "core/TargetSchema.h"
#include "dao/DAO3x.h"
#include "importers/shared/ImportRoutines.h"
#include "platform/vcl/ScriptedDialogService.h"

#include "importers/ImporterTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

// Readers for checking what an import stored, over the shared target
// database fixture (a fresh development database, scripted dialogs).
class TargetDbFixture : public TargetDbTest
{
protected:
    std::unique_ptr<DAORecordset> Query(const QString &sql)
    {
        return FDb->OpenRecordset(sql, Variant(int32_t(dao::dbOpenSnapshot)));
    }

    int Count(const QString &table, const QString &where = QString())
    {
        return Query(QStringLiteral("SELECT COUNT(*) FROM ") + table
                     + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
            ->GetCollect(Variant(int32_t(0)))
            .ToInt();
    }

    // Rows of a query, each a map from field name to value.
    std::vector<std::map<QString, Variant>> Rows(const QString &sql, const QStringList &fields)
    {
        std::vector<std::map<QString, Variant>> rows;
        auto rs = Query(sql);
        while (!rs->EOF_()) {
            std::map<QString, Variant> row;
            for (const QString &f : fields)
                row[f] = rs->GetCollect(Variant(f));
            rows.push_back(row);
            rs->MoveNext();
        }
        return rows;
    }

    // The text of a lookup key (-1 and Null give "<none>").
    QString LookupText(const QString &table, const Variant &id)
    {
        if (id.IsEmptyOrNull() || id.ToInt() == -1)
            return QStringLiteral("<none>");
        const QString field = table == QLatin1String("Person") ? QStringLiteral("Name") : table;
        auto rs = Query(QStringLiteral("SELECT %1 FROM %2 WHERE %2ID = %3").arg(field, table).arg(id.ToInt()));
        return rs->EOF_() ? QStringLiteral("<missing>") : rs->GetCollect(Variant(field)).ToString();
    }

    // A memo's bytes (ANSI) of the row of table with key id.
    QByteArray MemoBytes(const QString &table, int id, const QString &field)
    {
        auto rs = FDb->OpenRecordset(table, Variant(int32_t(dao::dbOpenTable)));
        rs->SetIndex(QStringLiteral("PrimaryKey"));
        rs->Seek1(QStringLiteral("="), Variant(int32_t(id)));
        QByteArray bytes;
        if (!rs->NoMatch())
            ImportRoutines::BinaryFldToStream(bytes, *rs, field);
        return bytes;
    }
};
