#include "platform/daoengine/jet/JetDefinition.h"

#include "platform/daoengine/jet/JetBytes.h"
#include "platform/daoengine/jet/JetPageFile.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

constexpr int PageSize = JetPageFile::PageSize;
constexpr int HeadSize = jettdef::head::Size;
constexpr int PageHeader = jettdef::PageHeader;

bool fail(QString *why, const QString &message)
{
    if (why)
        *why = message;
    return false;
}

QString utf16(const char *p, int bytes)
{
    QString s(bytes / 2, Qt::Uninitialized);
    for (int i = 0; i < bytes / 2; ++i)
        s[i] = QChar(char16_t(uint8_t(p[2 * i]) | (uint8_t(p[2 * i + 1]) << 8)));
    return s;
}

void appendName(QByteArray &b, const QString &s)
{
    jetbytes::append16(b, uint32_t(s.size() * 2));
    for (QChar c : s)
        jetbytes::append16(b, c.unicode());
}

}  // namespace

uint16_t JetDefinition::u16(const QByteArray &b, int at) { return jetbytes::get16(jetbytes::bytes(b) + at); }
uint32_t JetDefinition::u32(const QByteArray &b, int at) { return jetbytes::get32(jetbytes::bytes(b) + at); }
void JetDefinition::set16(QByteArray &b, int at, uint32_t v) { jetbytes::put16(jetbytes::bytes(b) + at, v); }
void JetDefinition::set32(QByteArray &b, int at, uint32_t v) { jetbytes::put32(jetbytes::bytes(b) + at, v); }

int JetDefinition::columnAt(int number) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columnNumber(i) == number)
            return int(i);
    return -1;
}

uint32_t JetIndexOrder::renumbered(uint32_t old) const
{
    for (const auto &[from, to] : numbers)
        if (from == old)
            return to;
    return old;
}

JetIndexOrder JetDefinition::orderIndexes()
{
    constexpr uint8_t Relationship = jettdef::TypeRelationship;
    const size_t count = physical.size();
    auto number = [](const QByteArray &l) { return u32(l, jettdef::logical::Number); };
    auto tree = [](const QByteArray &l) { return u32(l, jettdef::logical::Physical); };
    auto type = [](const QByteArray &l) { return uint8_t(l[jettdef::logical::Type]); };
    // The logical entries by number.
    std::vector<size_t> byNumber(logical.size());
    for (size_t i = 0; i < byNumber.size(); ++i)
        byNumber[i] = i;
    std::stable_sort(byNumber.begin(), byNumber.end(),
                     [&](size_t a, size_t b) { return number(logical[a]) < number(logical[b]); });
    // The owner of each physical index: its first plain or primary-key
    // logical index, else its first relationship's.
    std::vector<int> owner(count, -1);
    std::vector<bool> plain(count, false);
    for (const size_t i : byNumber) {
        const uint32_t t = tree(logical[i]);
        if (t >= count)
            continue;
        const bool isPlain = type(logical[i]) != Relationship;
        if (owner[t] < 0 || (isPlain && !plain[t])) {
            owner[t] = int(i);
            plain[t] = isPlain;
        }
    }
    JetIndexOrder order;
    order.physical.assign(count, 0);
    std::vector<size_t> from;  // new position -> old
    for (int pass = 0; pass < 2; ++pass)
        for (size_t t = 0; t < count; ++t)
            if (plain[t] == (pass == 0)) {
                order.physical[t] = int(from.size());
                from.push_back(t);
            }
    std::vector<QByteArray> physicalBefore = physical, countsBefore = counts;
    for (size_t k = 0; k < count; ++k) {
        physical[k] = physicalBefore[from[k]];
        if (from[k] < countsBefore.size() && k < counts.size())
            counts[k] = countsBefore[from[k]];
    }
    // Numbers: owners their index's place; the rest after all of them.
    std::vector<uint32_t> fresh(logical.size(), 0);
    std::vector<bool> numbered(logical.size(), false);
    uint32_t next = uint32_t(count);
    for (size_t t = 0; t < count; ++t)
        if (owner[t] >= 0) {
            fresh[size_t(owner[t])] = uint32_t(order.physical[t]);
            numbered[size_t(owner[t])] = true;
        }
    for (const size_t i : byNumber)
        if (!numbered[i])
            fresh[i] = next++;
    for (size_t i = 0; i < logical.size(); ++i) {
        const uint32_t t = tree(logical[i]);
        if (t < count)
            set32(logical[i], jettdef::logical::Physical, uint32_t(order.physical[t]));
        if (fresh[i] != number(logical[i]))
            order.numbers.emplace_back(number(logical[i]), fresh[i]);
        set32(logical[i], jettdef::logical::Number, fresh[i]);
    }
    return order;
}

bool JetDefinition::readStream(const JetPageFile &file, uint32_t tdef, QByteArray *out, std::vector<uint32_t> *pages,
                               QString *why)
{
    const uint8_t *first = file.page(tdef);
    if (!first && file.pageUnreadable())
        return fail(why, file.pageError());
    if (!first || first[0] != jettdef::PageType)
        return fail(why, QStringLiteral("page %1 is not a table definition").arg(tdef));
    QByteArray stream(reinterpret_cast<const char *>(first), PageSize);
    pages->assign(1, tdef);
    std::set<uint32_t> seen{tdef};
    for (uint32_t next = jetbytes::get32(first + jettdef::NextPage); next != 0;) {
        const uint8_t *pg = file.page(next);
        if (!pg && file.pageUnreadable())
            return fail(why, file.pageError());
        if (!pg || pg[0] != jettdef::PageType || seen.count(next) || int(seen.size()) >= jettdef::MaxPages)
            return fail(why, QStringLiteral("table definition at page %1 has a broken continuation").arg(tdef));
        seen.insert(next);
        pages->push_back(next);
        stream.append(reinterpret_cast<const char *>(pg + PageHeader), PageSize - PageHeader);
        next = jetbytes::get32(pg + jettdef::NextPage);
    }
    *out = std::move(stream);
    return true;
}

bool JetDefinition::read(const JetPageFile &file, uint32_t tdef, JetDefinition *out, std::vector<uint32_t> *pages,
                         QString *why)
{
    QByteArray stream;
    if (!readStream(file, tdef, &stream, pages, why))
        return false;
    const uint32_t length = u32(stream, jettdef::head::Length);
    if (length >= uint32_t(HeadSize) && length <= uint32_t(stream.size()))
        stream.truncate(qsizetype(length));
    return parse(stream, out, why);
}

bool JetDefinition::parse(const QByteArray &d, JetDefinition *out, QString *why)
{
    const qsizetype size = d.size();
    if (size < HeadSize)
        return fail(why, QStringLiteral("a table definition shorter than its head"));
    JetDefinition t;
    t.head = d.left(HeadSize);
    const int cols = u16(d, jettdef::head::Columns);
    const uint32_t logical = u32(d, jettdef::head::LogicalIndexes);
    const uint32_t physical = u32(d, jettdef::head::PhysicalIndexes);
    if (cols < 1 || cols > jettdef::MaxColumns || logical > jettdef::MaxIndexes || physical > jettdef::MaxIndexes)
        return fail(why, QStringLiteral("a table definition with impossible counts"));
    qsizetype pos = HeadSize;
    auto take = [&](int n, QByteArray *b) {
        if (pos + n > size)
            return false;
        *b = d.mid(pos, n);
        pos += n;
        return true;
    };
    auto name = [&](QString *s) {
        if (pos + 2 > size)
            return false;
        const int len = u16(d, int(pos));
        if (len > jettdef::MaxNameBytes || pos + 2 + len > size)
            return false;
        *s = utf16(d.constData() + pos + 2, len);
        pos += 2 + len;
        return true;
    };
    const QString cut = QStringLiteral("a table definition cut short");
    t.counts.resize(physical);
    for (QByteArray &b : t.counts)
        if (!take(jettdef::counts::Size, &b))
            return fail(why, cut);
    t.columns.resize(size_t(cols));
    for (QByteArray &b : t.columns)
        if (!take(jettdef::column::Size, &b))
            return fail(why, cut);
    t.columnNames.resize(size_t(cols));
    for (QString &s : t.columnNames)
        if (!name(&s))
            return fail(why, cut);
    t.physical.resize(physical);
    for (QByteArray &b : t.physical)
        if (!take(jettdef::physical::Size, &b))
            return fail(why, cut);
    t.logical.resize(logical);
    for (QByteArray &b : t.logical)
        if (!take(jettdef::logical::Size, &b))
            return fail(why, cut);
    t.logicalNames.resize(logical);
    for (QString &s : t.logicalNames)
        if (!name(&s))
            return fail(why, cut);
    t.trailer = false;
    while (pos + 2 <= size) {
        if (u16(d, int(pos)) == jettdef::lvmap::End) {
            t.trailer = true;
            pos += 2;
            break;
        }
        QByteArray b;
        if (!take(jettdef::lvmap::Size, &b))
            break;
        t.longValueMaps.push_back(b);
    }
    t.rest = d.mid(pos);
    *out = std::move(t);
    return true;
}

QByteArray JetDefinition::serialize() const
{
    QByteArray d = head;
    set16(d, jettdef::head::Columns, uint32_t(columns.size()));
    set32(d, jettdef::head::LogicalIndexes, uint32_t(logical.size()));
    set32(d, jettdef::head::PhysicalIndexes, uint32_t(physical.size()));
    for (const QByteArray &b : counts)
        d.append(b);
    for (const QByteArray &b : columns)
        d.append(b);
    for (const QString &s : columnNames)
        appendName(d, s);
    for (const QByteArray &b : physical)
        d.append(b);
    for (const QByteArray &b : logical)
        d.append(b);
    for (const QString &s : logicalNames)
        appendName(d, s);
    for (const QByteArray &b : longValueMaps)
        d.append(b);
    if (trailer)
        jetbytes::append16(d, jettdef::lvmap::End);
    d.append(rest);
    set32(d, jettdef::head::Length, uint32_t(d.size()));
    return d;
}

bool JetDefinition::write(JetPageFile &file, std::vector<uint32_t> &pages, QString *why) const
{
    const QByteArray d = serialize();
    // The first page takes the first PageSize bytes, each continuation
    // page PageSize - PageHeader more after its own header.
    size_t needed = 1;
    for (qsizetype left = d.size() - PageSize; left > 0; left -= PageSize - PageHeader)
        ++needed;
    if (needed > size_t(jettdef::MaxPages))
        return fail(why, QStringLiteral("the table definition would be too long"));
    while (pages.size() > needed) {
        if (!file.release(pages.back()))
            return fail(why, file.lastError());
        pages.pop_back();
    }
    while (pages.size() < needed) {
        const uint32_t n = file.allocate();
        if (n == 0)
            return fail(why, file.lastError());
        pages.push_back(n);
    }
    qsizetype pos = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        uint8_t *pg = file.writable(pages[i]);
        if (!pg)
            return fail(why, file.pageError());
        const int headerBytes = i == 0 ? 0 : PageHeader;
        const qsizetype take = std::min<qsizetype>(PageSize - headerBytes, d.size() - pos);
        std::memset(pg + headerBytes, 0, size_t(PageSize - headerBytes));
        std::memcpy(pg + headerBytes, d.constData() + pos, size_t(take));
        pos += take;
        pg[jettdef::head::Type] = jettdef::PageType;
        pg[jettdef::head::Marker] = 0x01;
        const int used = int(take) + headerBytes;
        jetbytes::put16(pg + jettdef::head::FreeSpace, uint32_t(std::max(0, PageSize - used - PageHeader)));
        jetbytes::put32(pg + jettdef::NextPage, i + 1 < pages.size() ? pages[i + 1] : 0u);
    }
    return true;
}
