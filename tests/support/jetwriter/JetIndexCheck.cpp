#include "support/jetwriter/JetIndexCheck.h"

#include "platform/daoengine/jet/JetDatabase.h"
#include "platform/daoengine/jet/JetIndexTree.h"

#include <algorithm>

namespace {

// Walks the tree below page; *max gets its greatest entry.
QString checkSubtree(const JetIndexTree &tree, uint32_t page, QByteArray *max, int depth)
{
    if (depth > 16)
        return QStringLiteral("tree deeper than 16 levels");
    JetIndexTree::Page p;
    QString why;
    if (!tree.readPage(page, &p, &why))
        return why;
    if (p.leaf) {
        if (!p.entries.empty())
            *max = p.entries.back();
        return QString();
    }
    if (p.entries.size() >= 2 && p.tail == 0)
        return QStringLiteral("node %1 with several children lacks a tail").arg(page);
    for (const QByteArray &e : p.entries) {
        QByteArray childMax;
        const uint32_t child = JetIndexTree::entryPointer(e);
        const QString bad = checkSubtree(tree, child, &childMax, depth + 1);
        if (!bad.isEmpty())
            return bad;
        if (childMax != e.left(e.size() - 4))
            return QStringLiteral("node %1: the entry for child %2 is not its greatest").arg(page).arg(child);
        *max = childMax;
    }
    return p.tail ? checkSubtree(tree, p.tail, max, depth + 1) : QString();
}

}  // namespace

QString CheckJetIndexes(const JetTableRows &t)
{
    std::vector<std::pair<uint32_t, std::vector<Variant>>> rows;
    QString why;
    if (!t.scan(
            [&](uint32_t dp, const std::vector<Variant> &v) {
                rows.emplace_back(dp, v);
                return true;
            },
            &why))
        return why;
    if (t.def().rowCount != rows.size())
        return QStringLiteral("row count %1 for %2 rows").arg(t.def().rowCount).arg(rows.size());
    for (size_t i = 0; i < t.def().indexes.size(); ++i) {
        const QString where = QStringLiteral("table \"%1\", index \"%2\": ").arg(t.def().name, t.def().indexes[i].name);
        std::vector<QByteArray> expected, actual;
        for (const auto &[dp, values] : rows) {
            QByteArray key;
            bool none = false;
            if (!t.indexKey(i, values, &key, &none, &why))
                return where + why;
            if (!none)
                expected.push_back(JetIndexTree::makeEntry(key, dp));
        }
        std::sort(expected.begin(), expected.end(),
                  [](const QByteArray &a, const QByteArray &b) { return JetIndexTree::compare(a, b) < 0; });
        if (!t.tree(i).entries(&actual, &why))
            return where + why;
        if (actual != expected) {
            const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
            auto hex = [](const std::vector<QByteArray> &v, std::vector<QByteArray>::const_iterator it) {
                return it == v.end() ? QStringLiteral("none") : QString::fromLatin1(it->toHex(' '));
            };
            return where + QStringLiteral("%1 entries for %2 keys; entry %3 is %4, the rows' key there %5")
                               .arg(actual.size())
                               .arg(expected.size())
                               .arg(a - actual.begin())
                               .arg(hex(actual, a), hex(expected, e));
        }
        QByteArray max;
        const QString bad = checkSubtree(t.tree(i), t.def().indexes[i].root, &max, 0);
        if (!bad.isEmpty())
            return where + bad;
    }
    return QString();
}

QString CheckJetFileIndexes(const QString &path)
{
    QString why;
    std::unique_ptr<JetDatabase> db = JetDatabase::open(path, &why);
    if (!db)
        return why;
    for (const QString &name : db->tableNames()) {
        const QString bad = CheckJetIndexes(*db->table(name));
        if (!bad.isEmpty())
            return bad;
    }
    return QString();
}
