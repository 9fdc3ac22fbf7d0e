// A fresh development database in a temporary folder, the scripted dialog
// service, and readers for checking what an import stored.
#pragma once

#include "app/ImportRoutines.h"
#include "core/TargetSchema.h"
#include "dao/DAO3x.h"
#include "platform/vcl/ScriptedDialogService.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

class TargetDbFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        if (!HasDAOEngineProvider(3))
            RegisterStandardDAOEngines();
        FEngine = CreateDefaultDAOEngine();
        FDb = CreateTargetDatabase(*FEngine, FDir.filePath(QStringLiteral("Marquelle.mdb")));
    }

    QString TempPath(const QString &name) const { return FDir.filePath(name); }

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

    // Row counts of every table: equal before and after a failed import
    // means the database is unchanged.
    std::map<QString, int> Counts()
    {
        std::map<QString, int> counts;
        for (const TSchemaTable &table : TargetSchema())
            counts[table.Name] = Count(table.Name);
        return counts;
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

    QTemporaryDir FDir;
    std::unique_ptr<DAOLocalEngine> FEngine;
    std::unique_ptr<DAODatabase> FDb;
    ScriptedDialogService FDialogs;
    ScopedDialogService FScope{FDialogs};
};
