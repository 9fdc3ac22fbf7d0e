// JetWriter: writes small Jet 4 database files (the format of Access 2000 to
// 2003 .mdb files) for tests of the Jet file reader and of the importers
// whose sources are Jet databases. Test support only: the files it writes
// are read back by mdbtools' programs and by our reader. The file and its
// tables are made by the engine's JetCreate, the rows (with their index
// trees and long values) by the engine's Jet 4 writer.
//
//   JetWriter w;
//   JetTableBuilder &t = w.addTable("Movies");
//   t.addColumn("ID", JetType::Long, 0, /*autoNumber=*/true);
//   t.addColumn("Title", JetType::Text, 100);
//   t.addIndex("PrimaryKey", {"ID"}, JetIndexKind::Primary);
//   t.addRow({1, "Alien"});
//   QString error;
//   if (!w.save(path, &error)) ...
//
// Every limit is checked: a bad definition or value makes save() fail once
// with a message naming the table, column and row; nothing is written then.
#pragma once

#include "platform/daoengine/jet/JetCreate.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

// Types, column and index definitions are the engine's (JetCreate.h).
using JetType = JetNewType;
using JetIndexKind = JetNewIndexKind;
using JetColumnDef = JetNewColumn;
using JetIndexDef = JetNewIndex;

// One cell of a row. Null is distinct from an empty text.
class JetValue
{
public:
    struct NullTag {};
    JetValue() : FValue(NullTag{}) {}
    JetValue(bool b) : FValue(b) {}
    JetValue(int v) : FValue(int64_t(v)) {}
    JetValue(int64_t v) : FValue(v) {}
    JetValue(long long v) : FValue(int64_t(v)) {}
    JetValue(double d) : FValue(d) {}
    JetValue(const char *s) : FValue(QString::fromUtf8(s)) {}
    JetValue(const QString &s) : FValue(s) {}
    JetValue(const QByteArray &b) : FValue(b) {}
    JetValue(const QUuid &g) : FValue(g) {}
    static JetValue null() { return JetValue(); }
    // A currency amount given exactly, as the value * 10000.
    static JetValue currency(int64_t scaled);

    bool isNull() const { return std::holds_alternative<NullTag>(FValue); }
    const auto &raw() const { return FValue; }
    bool isScaledCurrency() const { return FScaled; }

private:
    std::variant<NullTag, bool, int64_t, double, QString, QByteArray, QUuid> FValue;
    bool FScaled = false;
};

class JetTableBuilder
{
public:
    explicit JetTableBuilder(const QString &name) : FName(name) {}
    JetTableBuilder &addColumn(const QString &name, JetType type, int size = 0, bool autoNumber = false);
    JetTableBuilder &addIndex(const QString &name, const QStringList &columns,
                              JetIndexKind kind = JetIndexKind::Plain, bool ignoreNulls = false);
    // Values in column order; fewer values than columns leave the rest Null.
    JetTableBuilder &addRow(const QList<JetValue> &values);
    // A design property (Required, AllowZeroLength, DefaultValue,
    // ValidationRule, ValidationText, ...) of a column, or of the table
    // when `column` is empty; a Yes/No or a text.
    JetTableBuilder &setProperty(const QString &column, const QString &name, const JetValue &value);

    const QString &name() const { return FName; }
    const QList<JetColumnDef> &columns() const { return FColumns; }
    const QList<JetIndexDef> &indexes() const { return FIndexes; }
    const std::vector<QList<JetValue>> &rows() const { return FRows; }
    struct Property {
        QString column;
        QString name;
        JetValue value;
    };
    const QList<Property> &properties() const { return FProperties; }

private:
    QString FName;
    QList<JetColumnDef> FColumns;
    QList<JetIndexDef> FIndexes;
    std::vector<QList<JetValue>> FRows;
    QList<Property> FProperties;
};

class JetWriter
{
public:
    JetWriter();
    ~JetWriter();
    JetTableBuilder &addTable(const QString &name);
    // A relationship between two of the tables, stored as Jet stores it
    // (JetCreate.h).
    void addRelation(const JetNewRelation &relation) { FRelations.append(relation); }
    // A non-zero key writes an encrypted database (every page but the first
    // RC4-encrypted with the key XOR the page number).
    void setEncryptionKey(uint32_t key) { FKey = key; }

    // The whole file as bytes; an empty array and *error on failure.
    QByteArray build(QString *error = nullptr) const;
    // Writes build() to path as a new file (never over an existing one, the
    // mode from the umask); false and *error on failure (nothing written).
    bool save(const QString &path, QString *error = nullptr) const;

private:
    std::vector<std::unique_ptr<JetTableBuilder>> FTables;
    QList<JetNewRelation> FRelations;
    uint32_t FKey = 0;
};
