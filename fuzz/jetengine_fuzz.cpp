// A Jet 4 file opened through the engine as an import opens its source
// (exclusive and read-only, so read in place): any bytes as the file, every
// table read row by row through a recordset, every field, and each table
// read again in the order of each of its fields (an index's order where
// one fits).
#include "FuzzSupport.h"

#include "dao/DAO3x.h"
#include "dao/DAOEngineRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vekfuzz::EnsureApplication();
    static QTemporaryDir folder;
    static const QString path = QDir(folder.path()).filePath(QStringLiteral("source.mdb"));
    static std::unique_ptr<DAOLocalEngine> engine = [] {
        RegisterStandardDAOEngines();
        return CreateDefaultDAOEngine();
    }();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        std::unique_ptr<DAODatabase> db = engine->OpenDatabase(path, Variant(true), Variant(true));
        DAOTableDefs *defs = db->TableDefs();
        QStringList tables;
        for (int i = 0, count = defs->Count(); i < count && i < 64; ++i) {
            const QString name = defs->GetItem(Variant(int32_t(i)))->Name();
            if (!name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive))
                tables << name;
        }
        for (const QString &table : tables) {
            try {
                std::unique_ptr<DAORecordset> rs = db->OpenRecordset(table, Variant(int32_t(1)));
                const int fields = rs->Fields()->Count();
                QStringList names;
                for (int f = 0; f < fields && f < 32; ++f)
                    names << rs->Fields()->GetItem(Variant(int32_t(f)))->Name();
                int rows = 0;
                for (; !rs->EOF_() && rows < 2000; rs->MoveNext(), ++rows)
                    for (int f = 0; f < fields; ++f)
                        rs->GetCollect(Variant(int32_t(f)));
                for (const QString &field : names) {
                    std::unique_ptr<DAORecordset> ordered = db->OpenRecordset(
                        QStringLiteral("SELECT * FROM [%1] ORDER BY [%2]").arg(table, field), Variant(int32_t(4)));
                    for (int n = 0; !ordered->EOF_() && n < 200; ordered->MoveNext(), ++n)
                        ordered->GetCollect(Variant(int32_t(0)));
                }
            } catch (const std::exception &) {
            }
        }
    } catch (const std::exception &) {
    }
    return 0;
}
