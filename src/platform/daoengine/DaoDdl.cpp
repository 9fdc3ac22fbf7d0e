// Jet DDL on the catalogue (see DaoDdl.h).
//
// Grammar taken:
//   CREATE TABLE t ( item [, item]... )
//     item: column | constraint
//     column: name type [(n [, m])] [NOT NULL | NULL | DEFAULT literal | WITH COMP[RESSION]
//             | [CONSTRAINT c] {PRIMARY KEY | UNIQUE | NOT NULL | references}]...
//     constraint: [CONSTRAINT c] {PRIMARY KEY (cols) | UNIQUE (cols)
//                 | FOREIGN KEY [NO INDEX] (cols) references}
//     references: REFERENCES t2 [(cols)] [ON UPDATE CASCADE] [ON DELETE CASCADE]
//   CREATE [UNIQUE] INDEX i ON t (col [ASC|DESC], ...) [WITH PRIMARY | DISALLOW NULL | IGNORE NULL]...
//   DROP TABLE t;  DROP INDEX i ON t
//   ALTER TABLE t ADD [COLUMN] column | ADD constraint | ALTER [COLUMN] name type [(n)]
//                 | DROP [COLUMN] name | DROP CONSTRAINT c
// A foreign key is a relation of Jet's (its foreign table the table being
// defined, enforced, with its index); without fields after REFERENCES it
// refers to the other table's primary key. A constraint without a name is
// named as Jet's user interface names them ("PrimaryKey", "Index_<field>",
// the two tables' names for a relation), numbered on when taken.
#include "platform/daoengine/DaoDdl.h"

#include "platform/daoengine/DaoInterfaces.h"
#include "platform/daoengine/DaoRules.h"

namespace daoengine {

namespace {

struct Tok {
    enum Kind { Word, Name, Number, String, Punct, End } kind;
    QString text;
};

std::vector<Tok> Tokenize(const QString &s)
{
    std::vector<Tok> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('[') || c == QLatin1Char('`')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            QString t;
            ++i;
            while (i < n) {
                if (s[i] == close) {
                    if (close == QLatin1Char('"') && i + 1 < n && s[i + 1] == close) {
                        t += close;
                        i += 2;
                        continue;
                    }
                    break;
                }
                t += s[i++];
            }
            ++i;
            out.push_back({Tok::Name, t});
        } else if (c == QLatin1Char('\'')) {
            QString t;
            ++i;
            while (i < n) {
                if (s[i] == QLatin1Char('\'')) {
                    if (i + 1 < n && s[i + 1] == QLatin1Char('\'')) {
                        t += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    break;
                }
                t += s[i++];
            }
            ++i;
            out.push_back({Tok::String, t});
        } else if (c.isDigit() || (c == QLatin1Char('-') && i + 1 < n && s[i + 1].isDigit())) {
            qsizetype j = i + 1;
            while (j < n && (s[j].isDigit() || s[j] == QLatin1Char('.')))
                ++j;
            out.push_back({Tok::Number, s.mid(i, j - i)});
            i = j;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            qsizetype j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_')))
                ++j;
            out.push_back({Tok::Word, s.mid(i, j - i)});
            i = j;
        } else {
            out.push_back({Tok::Punct, QString(c)});
            ++i;
        }
    }
    out.push_back({Tok::End, QString()});
    return out;
}

class DdlParser
{
public:
    DdlParser(DbState &db, const QString &sql) : FDb(db), FToks(Tokenize(sql)) {}

    void Run()
    {
        if (Accept("CREATE")) {
            if (Accept("TABLE"))
                return CreateTable();
            const bool unique = Accept("UNIQUE");
            if (Accept("INDEX"))
                return CreateIndex(unique);
            ThrowJet(3290);
        }
        if (Accept("DROP")) {
            FError = 3295;
            if (Accept("TABLE")) {
                const QString t = Name();
                End();
                if (!FDb.catalog->FindTable(t))
                    ThrowJet(3376, {t});
                FDb.catalog->DropTable(t);
                return;
            }
            if (Accept("INDEX")) {
                const QString i = Name();
                Expect("ON");
                const QString t = Name();
                End();
                FDb.catalog->DropIndex(t, i);
                return;
            }
            ThrowJet(3295);
        }
        if (Accept("ALTER"))
            return AlterTable();
        ThrowJet(kErrNotSupported);
    }

private:
    // A constraint of several fields (or of one column, its fields then
    // that column's): an index, or a relation whose foreign table is the
    // one being defined.
    struct Constraint {
        QString name;
        bool relation = false;
        IndexDef index;
        RelationRec rel;  // table (the primary one), fields, foreignFields, attributes
    };

    const Tok &Cur() const { return FToks[FPos]; }
    bool IsWord(const char *w) const
    {
        return Cur().kind == Tok::Word && Cur().text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool Accept(const char *w)
    {
        if (!IsWord(w))
            return false;
        ++FPos;
        return true;
    }
    bool AcceptP(char p)
    {
        if (Cur().kind != Tok::Punct || Cur().text != QLatin1Char(p))
            return false;
        ++FPos;
        return true;
    }
    void Expect(const char *w)
    {
        if (!Accept(w))
            ThrowJet(FError);
    }
    void ExpectP(char p)
    {
        if (!AcceptP(p))
            ThrowJet(FError);
    }
    QString Name()
    {
        if (Cur().kind != Tok::Word && Cur().kind != Tok::Name)
            ThrowJet(FError);
        return FToks[FPos++].text;
    }
    void End()
    {
        AcceptP(';');
        if (Cur().kind != Tok::End)
            ThrowJet(FError);
    }
    std::vector<IndexFieldDef> ColumnList()
    {
        std::vector<IndexFieldDef> cols;
        ExpectP('(');
        do {
            IndexFieldDef f;
            f.name = Name();
            if (Accept("DESC"))
                f.descending = true;
            else
                Accept("ASC");
            cols.push_back(f);
        } while (AcceptP(','));
        ExpectP(')');
        return cols;
    }
    QStringList NameList()
    {
        QStringList names;
        for (const IndexFieldDef &f : ColumnList())
            names << f.name;
        return names;
    }

    // A type name with its size: the column's type, size and attributes.
    // COUNTER and its kin are AutoNumbers.
    void Type(ColumnDef &c)
    {
        const QString type = Name().toUpper();
        int size = -1;
        if (AcceptP('(')) {
            if (Cur().kind != Tok::Number)
                ThrowJet(FError);
            size = FToks[FPos++].text.toInt();
            while (AcceptP(','))
                ++FPos;
            ExpectP(')');
        }
        auto is = [&](std::initializer_list<const char *> names) {
            for (const char *n : names)
                if (type == QLatin1String(n))
                    return true;
            return false;
        };
        c.attributes = 0;
        if (is({"TEXT", "CHAR", "VARCHAR", "ALPHANUMERIC", "STRING", "NCHAR", "NVARCHAR", "CHARACTER", "NTEXT"}))
            c.type = size < 0 && (type == QLatin1String("NTEXT")) ? 12 : 10;
        else if (is({"MEMO", "LONGTEXT", "LONGCHAR", "NOTE"}))
            c.type = 12;
        else if (is({"BYTE", "TINYINT", "INTEGER1"}))
            c.type = 2;
        else if (is({"SHORT", "SMALLINT", "INTEGER2"}))
            c.type = 3;
        else if (is({"LONG", "INT", "INTEGER", "INTEGER4"}))
            c.type = 4;
        else if (is({"COUNTER", "AUTOINCREMENT", "IDENTITY"})) {
            c.type = 4;
            c.attributes = 1 | 16;
        } else if (is({"SINGLE", "REAL", "FLOAT4", "IEEESINGLE"}))
            c.type = 6;
        else if (is({"DOUBLE", "FLOAT", "FLOAT8", "NUMBER", "IEEEDOUBLE"}))
            c.type = 7;
        else if (is({"NUMERIC", "DECIMAL", "DEC"}))
            c.type = 20;
        else if (is({"CURRENCY", "MONEY"}))
            c.type = 5;
        else if (is({"DATETIME", "DATE", "TIME", "TIMESTAMP"}))
            c.type = 8;
        else if (is({"BIT", "YESNO", "LOGICAL", "LOGICAL1", "BOOLEAN"}))
            c.type = 1;
        else if (is({"BINARY", "VARBINARY"}))
            c.type = 9;
        else if (is({"LONGBINARY", "OLEOBJECT", "IMAGE", "GENERAL"}))
            c.type = 11;
        else if (is({"GUID", "UNIQUEIDENTIFIER"}))
            c.type = 15;
        else
            ThrowJet(3292);
        if (c.type == 10)
            c.size = size > 0 ? std::min(size, 255) : 255;
        else if (c.type == 9)
            c.size = size > 0 ? std::min(size, 510) : 510;
        else
            c.size = DefaultSizeOf(c.type);
        if (!(c.attributes & 16))
            c.attributes = c.type == 10 || c.type == 9 ? 2 : 1;
    }

    // REFERENCES t2 [(cols)] [ON UPDATE CASCADE] [ON DELETE CASCADE]: the
    // primary side of a relation.
    void References(Constraint &k)
    {
        Expect("REFERENCES");
        k.relation = true;
        k.rel.table = Name();
        if (Cur().kind == Tok::Punct && Cur().text == QLatin1String("("))
            k.rel.fields = NameList();
        while (Accept("ON")) {
            const bool update = Accept("UPDATE");
            if (!update)
                Expect("DELETE");
            if (Accept("SET")) {
                Expect("NULL");
                ThrowJet(kErrNotSupported);  // Jet's DAO relations know no SET NULL
            }
            Expect("CASCADE");
            k.rel.attributes |= update ? dao::dbRelationUpdateCascade : dao::dbRelationDeleteCascade;
        }
    }

    // PRIMARY KEY or UNIQUE: the constraint's index made so.
    bool Key(Constraint &k)
    {
        if (Accept("PRIMARY")) {
            Expect("KEY");
            k.index.primary = k.index.unique = k.index.required = true;
            return true;
        }
        if (Accept("UNIQUE")) {
            k.index.unique = true;
            return true;
        }
        return false;
    }

    // [CONSTRAINT name] PRIMARY KEY (cols) | UNIQUE (cols) | FOREIGN KEY
    // [NO INDEX] (cols) REFERENCES ...
    Constraint TableConstraint()
    {
        FError = 3289;
        Constraint k;
        if (Accept("CONSTRAINT"))
            k.name = Name();
        if (Key(k)) {
            k.index.fields = ColumnList();
        } else if (Accept("FOREIGN")) {
            Expect("KEY");
            if (Accept("NO"))
                Expect("INDEX");
            k.rel.foreignFields = NameList();
            References(k);
        } else {
            ThrowJet(3289);
        }
        return k;
    }

    // A column definition; its constraints (of that column) are added to
    // `constraints`.
    ColumnDef Column(std::vector<Constraint> &constraints)
    {
        FError = 3292;
        ColumnDef c;
        c.name = Name();
        Type(c);
        for (;;) {
            if (Accept("NOT")) {
                Expect("NULL");
                c.required = true;
            } else if (Accept("NULL")) {
            } else if (Accept("DEFAULT")) {
                const Tok &t = FToks[FPos++];
                c.defaultValue = t.kind == Tok::String ? QLatin1Char('"') + t.text + QLatin1Char('"') : t.text;
            } else if (Accept("WITH")) {
                if (!Accept("COMPRESSION"))
                    Expect("COMP");
            } else if (IsWord("CONSTRAINT") || IsWord("PRIMARY") || IsWord("UNIQUE") || IsWord("REFERENCES")) {
                FError = 3289;
                Constraint k;
                if (Accept("CONSTRAINT"))
                    k.name = Name();
                if (Key(k)) {
                } else if (IsWord("REFERENCES")) {
                    k.rel.foreignFields << c.name;
                    References(k);
                } else if (Accept("NOT")) {
                    Expect("NULL");
                    c.required = true;
                    FError = 3292;
                    continue;
                } else {
                    ThrowJet(3289);
                }
                if (!k.relation)
                    k.index.fields.push_back({c.name, false});
                constraints.push_back(k);
                FError = 3292;
            } else {
                break;
            }
        }
        return c;
    }

    // A name for a constraint given none: an index its kind and first
    // field, a relation its two tables, each numbered on when taken.
    QString NameFor(const Constraint &k, const QString &table) const
    {
        QString base;
        if (k.relation)
            base = k.rel.table + table;
        else if (k.index.primary)
            base = QStringLiteral("PrimaryKey");
        else
            base = QStringLiteral("Index_") + k.index.fields.front().name;
        auto taken = [&](const QString &n) {
            const TableDef *t = FDb.catalog->FindTable(table);
            if (t && t->FindIndex(n))
                return true;
            for (const RelationRec &r : FDb.catalog->Relations())
                if (r.name.compare(n, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        QString name = base;
        for (int n = 1; taken(name); ++n)
            name = base + QString::number(n);
        return name;
    }

    // Adds the constraints to `table`, which now exists.
    void Apply(const QString &table, std::vector<Constraint> constraints)
    {
        for (Constraint &k : constraints) {
            if (!k.relation) {
                k.index.name = k.name.isEmpty() ? NameFor(k, table) : k.name;
                if (FDb.catalog->FindTable(table)->FindIndex(k.index.name))
                    ThrowJet(kErrNameExists);
                FDb.catalog->AddIndex(table, k.index);
                continue;
            }
            RelationRec r = k.rel;
            r.foreignTable = table;
            const TableDef *primary = FDb.catalog->FindTable(r.table);
            if (!primary)
                ThrowJet(kErrObjectNotFound, {r.table});
            // Without fields: the primary key of the table referred to.
            if (r.fields.isEmpty()) {
                for (const IndexDef &d : primary->indexes)
                    if (d.primary)
                        for (const IndexFieldDef &f : d.fields)
                            r.fields << f.name;
                if (r.fields.isEmpty())
                    ThrowJet(kErrNoPrimaryKeyToReference, {primary->name});
            }
            r.name = k.name.isEmpty() ? NameFor(k, table) : k.name;
            CreateRelation(FDb, r);
        }
    }

    void CreateTable()
    {
        FError = 3290;
        TableDef def;
        def.name = Name();
        if (FDb.catalog->FindTable(def.name))
            ThrowJet(kErrTableExists, {def.name});
        std::vector<Constraint> constraints;
        ExpectP('(');
        do {
            if (IsWord("CONSTRAINT") || IsWord("PRIMARY") || IsWord("FOREIGN")
                || (IsWord("UNIQUE") && FToks[FPos + 1].kind == Tok::Punct))
                constraints.push_back(TableConstraint());
            else
                def.columns.push_back(Column(constraints));
            FError = 3290;
        } while (AcceptP(','));
        ExpectP(')');
        End();
        for (ColumnDef &c : def.columns)
            c.allowZeroLength = false;
        // The table's own indexes go with it; its relations follow.
        std::vector<Constraint> relations;
        for (Constraint &k : constraints) {
            if (k.relation) {
                relations.push_back(k);
                continue;
            }
            k.index.name = k.name;
            if (k.index.name.isEmpty())
                k.index.name = k.index.primary ? QStringLiteral("PrimaryKey") : QStringLiteral("Index_") + k.index.fields.front().name;
            for (const IndexDef &o : def.indexes)
                if (o.name.compare(k.index.name, Qt::CaseInsensitive) == 0)
                    ThrowJet(kErrNameExists);
            def.indexes.push_back(k.index);
        }
        FDb.catalog->CreateTable(def);
        Apply(def.name, relations);
    }

    void CreateIndex(bool unique)
    {
        FError = 3291;
        IndexDef d;
        d.unique = unique;
        d.name = Name();
        Expect("ON");
        const QString table = Name();
        d.fields = ColumnList();
        if (Accept("WITH")) {
            do {
                if (Accept("PRIMARY")) {
                    d.primary = d.unique = d.required = true;
                } else if (Accept("DISALLOW")) {
                    Expect("NULL");
                    d.required = true;
                } else if (Accept("IGNORE")) {
                    Expect("NULL");
                    d.ignoreNulls = true;
                } else {
                    ThrowJet(3291);
                }
            } while (!IsWord("") && Cur().kind == Tok::Word);
        }
        End();
        if (!FDb.catalog->FindTable(table))
            ThrowJet(kErrObjectNotFound, {table});
        FDb.catalog->AddIndex(table, d);
    }

    //   ALTER TABLE t ADD [COLUMN] column | ADD CONSTRAINT ...
    //                 ALTER [COLUMN] name type[(size)]
    //                 DROP [COLUMN] name | DROP CONSTRAINT name
    void AlterTable()
    {
        FError = 3293;
        Expect("TABLE");
        const QString table = Name();
        const TableDef *t = FDb.catalog->FindTable(table);
        if (!t)
            ThrowJet(kErrObjectNotFound, {table});
        if (t->linked)
            ThrowJet(kErrDdlOnLinkedTable);
        const QString name = t->name;
        if (Accept("ADD")) {
            if (IsWord("CONSTRAINT") || IsWord("PRIMARY") || IsWord("FOREIGN")
                || (IsWord("UNIQUE") && FToks[FPos + 1].kind == Tok::Punct)) {
                const Constraint k = TableConstraint();
                End();
                if (!k.relation && k.index.primary)
                    for (const IndexDef &d : t->indexes)
                        if (d.primary)
                            ThrowJet(kErrPrimaryKeyExists);
                Apply(name, {k});
                return;
            }
            Accept("COLUMN");
            std::vector<Constraint> constraints;
            const ColumnDef c = Column(constraints);
            End();
            if (t->ColumnIndex(c.name) >= 0)
                ThrowJet(kErrFieldExistsInTable, {c.name, name});
            FDb.catalog->AddColumn(name, c);
            Apply(name, constraints);
            return;
        }
        if (Accept("ALTER")) {
            Accept("COLUMN");
            FError = 3292;
            ColumnDef c;
            c.name = Name();
            Type(c);
            End();
            if (t->ColumnIndex(c.name) < 0)
                ThrowJet(kErrNoSuchFieldInTable, {c.name, name});
            // A field does not become an AutoNumber over rows that exist.
            if (c.IsAutoNumber() && !t->columns[size_t(t->ColumnIndex(c.name))].IsAutoNumber())
                ThrowJet(kErrInvalidOperation);
            FDb.catalog->ChangeColumnType(name, c.name, c.type, c.size);
            return;
        }
        if (Accept("DROP")) {
            if (Accept("CONSTRAINT")) {
                const QString k = Name();
                End();
                for (const RelationRec &r : FDb.catalog->Relations())
                    if (r.name.compare(k, Qt::CaseInsensitive) == 0
                        && r.foreignTable.compare(name, Qt::CaseInsensitive) == 0) {
                        RemoveRelation(FDb, r.name);
                        return;
                    }
                const IndexDef *d = t->FindIndex(k);
                if (!d || d->foreign)
                    ThrowJet(kErrNoSuchConstraint);
                FDb.catalog->DropIndex(name, d->name);
                return;
            }
            Accept("COLUMN");
            const QString c = Name();
            End();
            if (t->ColumnIndex(c) < 0)
                ThrowJet(kErrNoSuchFieldInTable, {c, name});
            FDb.catalog->DropColumn(name, c);
            return;
        }
        ThrowJet(3293);
    }

    DbState &FDb;
    std::vector<Tok> FToks;
    size_t FPos = 0;
    int FError = 3290;
};

}  // namespace

void ExecuteJetDdl(DbState &db, const QString &ddl)
{
    db.CheckOpen();
    if (db.conn.ReadOnly())
        ThrowJet(kErrReadOnlyObject);
    // A statement is all or nothing (a table with its relations, a column
    // with its index).
    db.conn.Exec(QStringLiteral("SAVEPOINT dao_ddl_statement"));
    try {
        DdlParser(db, ddl).Run();
        db.conn.Exec(QStringLiteral("RELEASE dao_ddl_statement"));
    } catch (...) {
        db.conn.UndoSavepoint(QStringLiteral("dao_ddl_statement"));
        db.catalog->Load();
        throw;
    }
}

}  // namespace daoengine
