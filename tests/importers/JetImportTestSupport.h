// Shared ground of the Jet source importer tests: a target database test
// with SQL read-back helpers and a headless run of a Jet importer dialog.
#pragma once

#include "importers/ImporterTestSupport.h"

#include "importers/ImporterHeadless.h"
#include "importers/JetSourceImporter.h"
#include "platform/vcl/ButtonEdit.h"
#include "support/jetfixtures/JetSourceFixtures.h"

#include <vector>

class JetImportTest : public TargetDbTest
{
protected:
    // Rows of a query on the target (a snapshot), every column as a Variant.
    std::vector<std::vector<Variant>> Query(const QString &sql)
    {
        std::vector<std::vector<Variant>> rows;
        auto rs = FDb->OpenRecordset(sql, Variant(int32_t(4)));
        while (!rs->EOF_()) {
            std::vector<Variant> row;
            const int n = rs->Fields()->Count();
            for (int i = 0; i < n; ++i)
                row.push_back(rs->GetCollect(Variant(int32_t(i))));
            rows.push_back(row);
            rs->MoveNext();
        }
        return rows;
    }
    // The first column of the first row (Empty when there is none).
    Variant Value(const QString &sql)
    {
        const auto rows = Query(sql);
        return rows.empty() || rows[0].empty() ? Variant() : rows[0][0];
    }
    QString Text(const QString &sql) { return Value(sql).IsEmptyOrNull() ? QString() : Value(sql).ToString(); }
    int Int(const QString &sql) { return Value(sql).ToInt(); }
    // Texts of the first column of every row.
    QStringList Texts(const QString &sql)
    {
        QStringList out;
        for (const auto &row : Query(sql))
            out << (row[0].IsEmptyOrNull() ? QStringLiteral("<null>") : row[0].ToString());
        return out;
    }
    // Bytes of a long binary field of the row a query finds.
    QByteArray Bytes(const QString &sql)
    {
        const Variant v = Value(sql);
        return v.IsEmptyOrNull() ? QByteArray() : v.ToBytes();
    }

    THeadlessRun Run(TJetSourceImporter &dlg, const QString &path)
    {
        dlg.SetSourceEngine(FEngine.get());
        dlg.txtDB->setText(path);
        return RunImportHeadless(dlg, *FDb);
    }

    // What a failed run must leave: the error report under the caption and
    // every table as before.
    void ExpectFailedRun(TJetSourceImporter &dlg, const QString &path, const QString &messagePart)
    {
        const auto before = CountRows();
        const THeadlessRun run = Run(dlg, path);
        EXPECT_FALSE(run.Succeeded);
        EXPECT_TRUE(run.Report().Text.startsWith(QStringLiteral("An error occurred\r\r"))) << run.Report().Text.toStdString();
        if (!messagePart.isEmpty()) {
            EXPECT_TRUE(run.Report().Text.contains(messagePart)) << run.Report().Text.toStdString();
        }
        EXPECT_EQ(before, CountRows());
        EXPECT_EQ(nullptr, dlg.SourceDatabase()) << "the source is freed";
    }
};
