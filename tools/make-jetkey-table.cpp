// Writes src/platform/daoengine/jet/JetKeyTable.cpp, the sort codes of the
// General (legacy) sort order of Jet 4 indexes for every UTF-16 code unit,
// from the two code lists of that order:
//
//   make-jetkey-table FOLDER OUTPUT.cpp
//
// FOLDER holds index_codes_genleg.txt (U+0000..U+00FF) and
// index_codes_ext_genleg.txt (U+0100..U+FFFF without U+D800..U+DFFF), one
// line per code point in order. A line is a letter and comma-separated hex
// fields (a leading 0 of a field may be missing, so "803" is 08 03):
//   X               ignored
//   S<in>           inline bytes (1-4)
//   I<in>,<ex>      inline bytes and accent bytes (1-2)
//   U<c>            a code of the unprintable section
//   P<m>            a combining mark: m is added to the last accent byte
//   Z<in>,<ex>,<f>  inline bytes, accent bytes (none or 1-2), flag "1" or none
// Surrogates have no line: the table gives them the kind whose key JetKey
// computes from the code unit.
//
// The table is runs of code points (RunFirst, RunCode) over distinct codes
// (Codes): a run repeats one code, or counts its two inline bytes up by one
// per code point (most of the ideographs and syllables). Any line that does
// not fit these forms stops the tool, and nothing is written.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <map>
#include <vector>

namespace {

// The kinds as JetKeyTable.h numbers them.
enum Kind : int { Ignored, Simple, International, Unprintable, Mark, Flagged, Surrogate };
const char *const KindNames[] = {"Ignored", "Simple", "International", "Unprintable", "Mark", "Flagged", "Surrogate"};

struct Code {
    int kind = Ignored;
    std::vector<uint8_t> inlineBytes, extraBytes;
    int value = 0;

    auto tie() const { return std::tie(kind, inlineBytes, extraBytes, value); }
    bool operator<(const Code &o) const { return tie() < o.tie(); }
    bool operator==(const Code &o) const { return tie() == o.tie(); }
};

// Bytes of a hex field; false when it is not 0..maxBytes bytes of hex.
bool hexBytes(const QString &field, size_t maxBytes, std::vector<uint8_t> *out)
{
    out->clear();
    QString s = field;
    if (s.size() % 2)
        s.prepend(QLatin1Char('0'));
    if (size_t(s.size()) > 2 * maxBytes)
        return false;
    for (qsizetype i = 0; i < s.size(); i += 2) {
        bool ok = false;
        const uint v = s.mid(i, 2).toUInt(&ok, 16);
        if (!ok)
            return false;
        out->push_back(uint8_t(v));
    }
    return true;
}

bool parseLine(const QString &line, Code *c)
{
    if (line.isEmpty())
        return false;
    const QChar letter = line[0];
    const QStringList f = line.mid(1).split(QLatin1Char(','));
    std::vector<uint8_t> one;
    switch (letter.unicode()) {
    case 'X': c->kind = Ignored; return line.size() == 1;
    case 'S':
        c->kind = Simple;
        return f.size() == 1 && hexBytes(f[0], 4, &c->inlineBytes) && !c->inlineBytes.empty();
    case 'I':
        c->kind = International;
        return f.size() == 2 && hexBytes(f[0], 4, &c->inlineBytes) && !c->inlineBytes.empty()
               && hexBytes(f[1], 2, &c->extraBytes) && !c->extraBytes.empty();
    case 'U':
    case 'P':
        c->kind = letter == QLatin1Char('U') ? Unprintable : Mark;
        if (f.size() != 1 || !hexBytes(f[0], 1, &one) || one.size() != 1 || one[0] == 0)
            return false;
        c->value = one[0];
        return true;
    case 'Z':
        c->kind = Flagged;
        if (f.size() != 3 || !hexBytes(f[0], 4, &c->inlineBytes) || c->inlineBytes.empty()
            || !hexBytes(f[1], 2, &c->extraBytes) || !(f[2].isEmpty() || f[2] == QLatin1String("1")))
            return false;
        c->value = f[2].isEmpty() ? 3 : 2;
        return true;
    default: return false;  // G (significant) has no place in this order
    }
}

bool readLines(const QString &path, int expected, QStringList *lines)
{
    QFile f(path);
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > 4 * 1024 * 1024 || !f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "make-jetkey-table: cannot read %s (a regular file of at most 4 MiB).\n", qPrintable(path));
        return false;
    }
    *lines = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
    while (!lines->isEmpty() && lines->back().trimmed().isEmpty())
        lines->removeLast();
    for (QString &l : *lines)
        l = l.trimmed();
    if (lines->size() != expected) {
        std::fprintf(stderr, "make-jetkey-table: %s has %d lines, not %d.\n", qPrintable(path), int(lines->size()),
                     expected);
        return false;
    }
    return true;
}

QString hex(int v, int digits)
{
    return QStringLiteral("0x") + QString::number(v, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "Usage: make-jetkey-table FOLDER OUTPUT.cpp\nWrites the General sort order's table of "
                             "Jet 4 index keys from FOLDER's index_codes_genleg.txt and index_codes_ext_genleg.txt.\n");
        return 2;
    }
    QStringList low, ext;
    if (!readLines(args[1] + QStringLiteral("/index_codes_genleg.txt"), 0x100, &low)
        || !readLines(args[1] + QStringLiteral("/index_codes_ext_genleg.txt"), 0x10000 - 0x100 - 0x800, &ext))
        return 1;

    // One code per code unit.
    std::vector<Code> perUnit(0x10000);
    int next = 0;
    for (int u = 0; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) {
            perUnit[size_t(u)].kind = Surrogate;
            continue;
        }
        const QString &line = u < 0x100 ? low[u] : ext[next++];
        if (!parseLine(line, &perUnit[size_t(u)])) {
            std::fprintf(stderr, "make-jetkey-table: the line of U+%04X, \"%s\", is not a code of the General order.\n",
                         u, qPrintable(line));
            return 1;
        }
    }

    // Runs, and the distinct codes they name in order of first use.
    std::map<Code, int> index;
    std::vector<const Code *> codes;
    auto codeIndex = [&](const Code &c) {
        const auto [it, added] = index.emplace(c, int(codes.size()));
        if (added)
            codes.push_back(&it->first);
        return it->second;
    };
    auto twoBytes = [](const Code &c) {
        return c.kind == Simple && c.inlineBytes.size() == 2 ? c.inlineBytes[0] << 8 | c.inlineBytes[1] : -1;
    };
    // Latin-1 is looked up directly (its codes first).
    std::vector<int> latin1;
    for (int u = 0; u < 0x100; ++u)
        latin1.push_back(codeIndex(perUnit[size_t(u)]));

    struct Run {
        int first = 0, length = 0, code = 0;
        bool counting = false;
    };
    std::vector<Run> runs;
    for (int u = 0; u < 0x10000; ++u) {
        const Code &c = perUnit[size_t(u)];
        if (!runs.empty()) {
            Run &r = runs.back();
            const Code &head = perUnit[size_t(r.first)];
            const int base = twoBytes(head), here = twoBytes(c);
            const bool same = c == head && !r.counting;
            const bool counts = base >= 0 && here == base + r.length && (r.counting || r.length == 1);
            if (same || counts) {
                r.counting = counts && !same;
                ++r.length;
                continue;
            }
        }
        runs.push_back({u, 1, codeIndex(c), false});
    }
    if (codes.size() >= 0x8000 || runs.size() >= 0x10000) {
        std::fprintf(stderr, "make-jetkey-table: %d codes in %d runs do not fit the table's 16-bit fields.\n",
                     int(codes.size()), int(runs.size()));
        return 1;
    }

    QString out;
    out += QStringLiteral(
        "// The General (legacy) sort order of Jet 4 index keys: the code of every\n"
        "// UTF-16 code unit. Written by tools/make-jetkey-table.cpp; do not edit.\n"
        "//\n"
        "// Derived from index_codes_genleg.txt and index_codes_ext_genleg.txt of\n"
        "// Jackcess (https://github.com/jahlborn/jackcess, commit\n"
        "// 7a3433dc34cfb8d68b2530215b1027b4dec4bdde,\n"
        "// src/main/resources/com/healthmarketscience/jackcess/), licensed under the\n"
        "// Apache License, Version 2.0 (https://www.apache.org/licenses/LICENSE-2.0,\n"
        "// on Debian /usr/share/common-licenses/Apache-2.0). Changed: the lines are\n"
        "// turned into runs of code points over distinct codes.\n"
        "#include \"platform/daoengine/jet/JetKeyTable.h\"\n\n"
        "namespace jetkey::table {\n\n");
    out += QStringLiteral("const int CodeCount = %1;\nconst int RunCount = %2;\n\n").arg(codes.size()).arg(runs.size());
    out += QStringLiteral("// kind, inline length, accent length, value, inline bytes then accent bytes\n"
                          "const Code Codes[] = {\n");
    for (const Code *c : codes) {
        QStringList bytes;
        for (uint8_t b : c->inlineBytes)
            bytes << hex(b, 2);
        for (uint8_t b : c->extraBytes)
            bytes << hex(b, 2);
        out += QStringLiteral("    {%1, %2, %3, %4, {%5}},\n")
                   .arg(QLatin1String(KindNames[c->kind]))
                   .arg(c->inlineBytes.size())
                   .arg(c->extraBytes.size())
                   .arg(hex(c->value, 2), bytes.join(QStringLiteral(", ")));
    }
    out += QStringLiteral("};\n\n");

    auto array = [&out](const char *decl, const std::vector<int> &values, int digits, int perLine) {
        out += QLatin1String(decl) + QStringLiteral(" = {");
        for (size_t i = 0; i < values.size(); ++i) {
            out += i % size_t(perLine) ? QStringLiteral(" ") : QStringLiteral("\n    ");
            out += hex(values[i], digits) + QLatin1Char(',');
        }
        out += QStringLiteral("\n};\n\n");
    };
    std::vector<int> first, code, block;
    for (const Run &r : runs) {
        first.push_back(r.first);
        code.push_back(r.code | (r.counting ? 0x8000 : 0));
    }
    for (int b = 0, r = 0; b < 0x100; ++b) {
        while (r + 1 < int(runs.size()) && runs[size_t(r + 1)].first <= b << 8)
            ++r;
        block.push_back(r);
    }
    block.push_back(int(runs.size()) - 1);
    array("const uint16_t Latin1Code[256]", latin1, 4, 12);
    array("const uint16_t RunFirst[]", first, 4, 12);
    array("const uint16_t RunCode[]", code, 4, 12);
    array("const uint16_t BlockRun[257]", block, 4, 12);
    out += QStringLiteral("}  // namespace jetkey::table\n");

    QSaveFile f(args[2]);
    if (!f.open(QIODevice::WriteOnly) || f.write(out.toLatin1()) < 0 || !f.commit()) {
        std::fprintf(stderr, "make-jetkey-table: cannot write %s: %s\n", qPrintable(args[2]), qPrintable(f.errorString()));
        return 1;
    }
    std::printf("Wrote %s: %d codes in %d runs.\n", qPrintable(args[2]), int(codes.size()), int(runs.size()));
    return 0;
}
