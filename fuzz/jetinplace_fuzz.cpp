// A Jet 4 file read in place, as an import reads its source: any bytes as
// the file, opened read-only, every row of every table read (long values
// included) and every index walked from its first entry.
#include "FuzzSupport.h"

#include "platform/daoengine/jet/JetDatabase.h"
#include "platform/daoengine/jet/JetIndexTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    static const QString path = QDir(folder.path()).filePath(QStringLiteral("source.mdb"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QString why;
    std::unique_ptr<JetDatabase> db = JetDatabase::open(path, &why, nullptr, true);
    if (!db)
        return 0;
    QStringList tables = db->tableNames();
    tables << QStringLiteral("MSysObjects") << QStringLiteral("MSysRelationships");
    for (const QString &name : tables) {
        JetTableRows *t = db->anyTable(name);
        if (!t)
            continue;
        int rows = 0;
        t->scan([&rows](uint32_t, const std::vector<Variant> &) { return ++rows < 5000; }, &why);
        for (size_t i = 0; i < t->def().indexes.size(); ++i) {
            const JetIndexTree &tree = t->tree(i);
            QByteArray entry;
            if (!tree.lowerBound(QByteArray(), &entry, &why))
                continue;
            for (int n = 0; n < 5000 && !entry.isEmpty(); ++n) {
                std::vector<Variant> values;
                t->read(JetIndexTree::entryPointer(entry), &values, &why);
                const QByteArray next = entry + '\0';
                if (!tree.lowerBound(next, &entry, &why))
                    break;
            }
        }
    }
    return 0;
}
