// The page commands of the database object: "##cmd:count:" and
// "##cmd:sum:" in the HTML of a record browser page become numbers.
#include "browse/pages/PageDatabase.h"

#include "browse/schema/OrbSql.h"
#include "browse/schema/OrbXMLBuilder.h"
#include "browse/pages/KeepXSLHeader.h"
#include "browse/pages/ParseSRC.h"
#include "core/OrbApp.h"
#include "core/OrbAppServices.h"
#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "platform/ole/Exception.h"

#include <cmath>
#include <functional>

namespace {

// Every command starting with Prefix, up to its closing "##", replaced by
// what Replace makes of the text between Prefix and "##" (lower-cased,
// character references decoded). A command without its "##" ends the work;
// the rest is kept as it is.
QString ReplaceCommands(const QString &Text, const QString &Prefix,
                        const std::function<QString(const QString &)> &Replace)
{
    QString result;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype start = Text.indexOf(Prefix, pos, Qt::CaseInsensitive);
        const qsizetype end = start < 0 ? -1 : Text.indexOf(QLatin1String("##"), start + Prefix.size());
        if (end < 0)
            break;
        result += QStringView(Text).mid(pos, start - pos);
        const QString body = Text.mid(start + Prefix.size(), end - start - Prefix.size());
        result += Replace(DecodeCharRefs(body.toLower()));
        pos = end + 2;
    }
    return result + Text.mid(pos);
}

// The commands starting with Prefix in the page's lines replaced (see
// ReplaceCommands), with the page's template header kept; the lines are
// left as they were when Replace raises.
void ProcessCommands(QStringList &Lines, const QString &Prefix,
                     const std::function<QString(const QString &)> &Replace)
{
    const QString text = Lines.join(QLatin1Char('\n'));
    if (!text.contains(Prefix, Qt::CaseInsensitive))
        return;
    const TKeepXSLHeader keep;
    Lines = ReplaceCommands(text, Prefix, Replace).split(QLatin1Char('\n'));
}

TXMLBuilder &Builder(TPageDatabase &Db)
{
    if (!Db.XMLBuilder)
        throw Exception(QStringLiteral("The database object has no XML builder."));
    return *Db.XMLBuilder;
}

}  // namespace

void TPageDatabase::ProcessCountCommands(QStringList &Lines)
{
    ProcessCommands(Lines, QStringLiteral("##cmd:count:"), [this](const QString &Command) {
        const qsizetype comma = Command.indexOf(QLatin1Char(','));
        const QString tableText = comma < 0 ? Command : Command.left(comma);
        const QString filter = comma < 0 ? QString() : Command.mid(comma + 1);
        const TDBTable *table = Builder(*this).FindTableByName(tableText, false, false);
        if (!table)
            throw Exception(QStringLiteral("Unknown table: \"%1\".").arg(tableText));
        TParseSRC link;
        link.Parse(filter, QString(), false, false, QString(), table->Name());
        if (!Sql)
            throw Exception(QStringLiteral("The database object has no SQL builder."));
        Sql->Reset(table->Name());
        Sql->BuildWhere(&link.Filter(), true);
        const QString id = table->TblName + QLatin1Char('.') + table->TblName + QStringLiteral("ID");
        QString sql = QStringLiteral("SELECT ") + id + QStringLiteral(" FROM ") + Sql->GetTables() + Sql->GetJoins();
        const QString where = Sql->GetWhere();
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where;
        sql += QStringLiteral(" GROUP BY ") + id;
        if (!Database)
            throw Exception(QStringLiteral("No database is open"));
        std::unique_ptr<DAORecordset> rs = Database->OpenRecordset(sql, Variant(int32_t(dao::dbOpenSnapshot)));
        GotoLast(*rs);
        return orbapp::FormatNumber(rs->RecordCount(), true, 1, 0);
    });
}

void TPageDatabase::ProcessSumCommands(QStringList &Lines)
{
    ProcessCommands(Lines, QStringLiteral("##cmd:sum:"), [this](const QString &Command) {
        const QString tableText = GetDelimitedField(Command, 1, QStringLiteral(","), true);
        const QString fieldText = GetDelimitedField(Command, 2, QStringLiteral(","), true);
        const qsizetype first = Command.indexOf(QLatin1Char(','));
        const qsizetype second = first < 0 ? -1 : Command.indexOf(QLatin1Char(','), first + 1);
        const QString filter = second < 0 ? QString() : Command.mid(second + 1);
        const TDBField *field = Builder(*this).FindFieldByName(tableText, fieldText, true, true);
        if (!field || !field->Table())
            throw Exception(QStringLiteral("Unknown field: \"%1\".").arg(fieldText));
        const QString table = field->Table()->Name();
        TParseSRC link;
        link.Parse(filter, QString(), false, false, QString(), table);
        if (!Sql)
            throw Exception(QStringLiteral("The database object has no SQL builder."));
        Sql->Reset(table);
        Sql->AddSelectField(table, field->Name(), true);
        Sql->BuildWhere(&link.Filter(), true);
        const QString expr = Sql->GetSelectList().section(QStringLiteral(", "), 0, 0);
        QString sql = QStringLiteral("SELECT SUM(") + expr + QStringLiteral(") FROM ") + Sql->GetTables() +
                      Sql->GetJoins();
        const QString where = Sql->GetWhere();
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where;
        if (!Database)
            throw Exception(QStringLiteral("No database is open"));
        std::unique_ptr<DAORecordset> rs = Database->OpenRecordset(sql, Variant(int32_t(dao::dbOpenSnapshot)));
        const Variant value = rs->GetCollect(Variant(int32_t(0)));
        const double sum = value.IsEmptyOrNull() ? 0 : value.ToDouble();
        if (const std::optional<int8_t> decimals = field->NumericDecimals())
            return AppInstance ? AppInstance->FormatNumber(sum, true, 0, *decimals)
                               : orbapp::FormatNumber(sum, true, 0, *decimals);
        if (const std::optional<TVekLengthType> length = field->LengthType())
            return AppInstance ? AppInstance->FormatTime(int(std::trunc(sum)), *length)
                               : orbapp::FormatTime(int(std::trunc(sum)), *length);
        return orbapp::FormatNumber(sum, true, 1, 0);
    });
}
