#include "browse/pages/ParseSRC.h"

#include "browse/schema/OrbDB.h"
#include "browse/pages/PageDatabase.h"
#include "browse/schema/OrbSql.h"
#include "browse/schema/OrbXMLBuilder.h"
#include "browse/pages/OrbXSL.h"
#include "core/IntList.h"
#include "core/OrbApp.h"
#include "core/OrbConfigProcs.h"
#include "core/VekCommonFiles.h"
#include "core/VekCommonText.h"
#include "dao/DAO3x.h"
#include "platform/ole/FormatSettings.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kBlankTarget = QStringLiteral("\" target=\"_blank\"");

// The operators of a condition, in the order they are looked for.
const char *const kOperators[] = {"!==", "==", "!=", "<=", ">=", "*=", "=", "<", ">"};

TPageDatabase &Db()
{
    TPageDatabase *db = PageDatabase();
    if (!db)
        throw Exception(QStringLiteral("No database is open."));
    return *db;
}

TXMLBuilder *Builder()
{
    TPageDatabase *db = PageDatabase();
    return db ? db->XMLBuilder.get() : nullptr;
}

QString WithoutThousandSeparators(const QString &value)
{
    QString v = value;
    v.remove(FormatSettings().ThousandSeparator);
    return v;
}

int32_t ToIntDef(const QString &value, int32_t def)
{
    int32_t v = 0;
    return TryStrToInt(value, v) ? v : def;
}

// The template a link names, as a full path inside the templates folder.
// Absolute names, names that climb out of the folder ("..") and links
// that lead out of it are refused.
QString TemplateInFolder(const QString &name, const QString &baseFolder)
{
    const QString folder = QDir::cleanPath(QFileInfo(baseFolder).absoluteFilePath());
    QString relative = name;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + relative);
    // No absolute path, no drive, no scheme ("file:", "http:").
    bool inside = !relative.isEmpty() && !QDir::isAbsolutePath(relative) && !relative.contains(QLatin1Char(':')) &&
                  path.startsWith(folder + QLatin1Char('/'));
    if (inside && QFileInfo::exists(path)) {
        // A symbolic link inside the folder must not lead out of it.
        const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
        inside = !canonicalFolder.isEmpty() &&
                 QFileInfo(path).canonicalFilePath().startsWith(canonicalFolder + QLatin1Char('/'));
    }
    if (!inside)
        throw Exception(QStringLiteral("Template file (\"%1\") is not inside the templates folder.").arg(name));
    return path;
}

TSearchOperator OperatorOf(const QString &op)
{
    if (op == QLatin1String("=="))
        return opContains;
    if (op == QLatin1String("!=="))
        return opDoesNotContain;
    if (op == QLatin1String("!="))
        return opNotEqualTo;
    if (op == QLatin1String("<"))
        return opLessThan;
    if (op == QLatin1String("<="))
        return opLessThanOrEqualTo;
    if (op == QLatin1String(">"))
        return opGreaterThan;
    if (op == QLatin1String(">="))
        return opGreaterThanOrEqualTo;
    if (op == QLatin1String("*="))
        return opBeginsWith;
    return opEqualTo;
}

// The table and field of a "table.field" or "field" text.
void SplitTableField(const QString &text, const QString &defaultTable, QString &table, QString &field)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        table = defaultTable;
        field = text;
    } else {
        table = text.left(dot);
        field = text.mid(dot + 1);
    }
}

void SetItem(TSearchCriteria &filter, TItemType type)
{
    filter.Add()->ItemType = type;
}


} // namespace

QString EncodeLinkValue(const QString &Value)
{
    QString v = Value;
    v.replace(QLatin1Char('@'), QLatin1String("@@"));
    return v;
}

QStringList SplitLinkItems(const QString &Items)
{
    QStringList items;
    QString current;
    for (qsizetype i = 0; i < Items.size(); ++i) {
        if (Items.at(i) != QLatin1Char('@')) {
            current += Items.at(i);
        } else if (i + 1 < Items.size() && Items.at(i + 1) == QLatin1Char('@')) {
            current += QLatin1Char('@');
            ++i;
        } else {
            items << current;
            current.clear();
        }
    }
    items << current;
    return items;
}

bool ExplorerCheckForWildcards(const TDBField &Field, const QString &Value)
{
    if (!Field.Lookup || !(Field.LinkType == fltSimple || Field.LinkType == fltOne2Many) || Field.Links.Count() == 0)
        return true;
    TPageDatabase *db = PageDatabase();
    if (!db || !db->Lookups)
        return true;
    try {
        const auto *link = static_cast<const TDBFieldLink *>(Field.Links.Item(Field.Links.Count() - 1));
        const TDBTable *table = db->Tables.GetItem(Variant(link->TableTo));
        return db->Lookups->FindID(table->Name(), table->FieldMainName(), Value, table->FieldIDName()) == -1;
    } catch (const std::exception &) {
        return true;
    }
}

void TParseSRC::Reset()
{
    FFilename.clear();
    FFilter.Clear();
    FMarkedQS = false;
    FMax = 0;
    FPageNo = -1;
    FRandom = false;
    FRecordID = -1;
    FShuffle = false;
    FSortOrder.Fields.Clear();
    FSqlDistinct.clear();
    FTemplateType = ttyRecord;
    FValidate = false;
    FValidateCount = 0;
    FValidateFlag = 0;
    FXMLFilenameID.clear();
    FXMLTemplateName.clear();
    FXMLTitle.clear();
    FXSLParamValues.Clear();
}

void TParseSRC::Parse(const QString &SRC, const QString &TemplateFile, bool CheckResult, bool,
                      const QString &BaseFolder, const QString &DefaultTable)
{
    Reset();
    if (!XSLParser)
        CreateXSLParser();
    if (TXMLBuilder *builder = Builder()) {
        builder->SetPageNo(-1);
        builder->SetLinkParsing(true);
    }
    QString baseFolder = BaseFolder;
    if (baseFolder.isEmpty())
        if (TPageDatabase *db = PageDatabase())
            baseFolder = db->Templates.GetFolder();

    QString link = SRC;
    if (link.endsWith(kBlankTarget, Qt::CaseInsensitive))
        link = Trim(link.left(link.size() - kBlankTarget.size()));

    TExplorerLinkPage page;
    const bool hasPage = Explorer && Explorer->CurrentPage(page);

    QString items;
    bool withItems = true;
    const qsizetype xslQ = link.indexOf(QLatin1String(".xsl?"), 0, Qt::CaseInsensitive);
    if (!link.contains(QLatin1Char('?')) && link.contains(QLatin1String(".xsl"), Qt::CaseInsensitive)) {
        // Another template for the same record.
        if (hasPage)
            FRecordID = page.RecordID;
        FFilename = TemplateInFolder(link, baseFolder);
        XSLParser->Parse(FFilename);
        FTemplateType = XSLParser->TemplateType();
        withItems = false;
    } else {
        FFilename = TemplateFile;
        if (xslQ >= 0) {
            const QString name = link.left(xslQ + 4);
            if (!ExtractFileNameNoExt(name).isEmpty())
                FFilename = TemplateInFolder(name, baseFolder);
            items = link.mid(xslQ + 5);
        } else {
            items = link;
        }
        if (!FFilename.isEmpty()) {
            XSLParser->Parse(FFilename);
            FTemplateType = XSLParser->TemplateType();
        } else {
            FTemplateType = ttyRecord;
        }
    }

    if (withItems) {
        const QStringList list = SplitLinkItems(items);
        for (const QString &item : list)
            ParseItem(item, CheckResult, DefaultTable);
    }

    if (FTemplateType == ttyList && FSortOrder.Fields.Count() == 0 && !XSLParser->OrderBy().isEmpty())
        ParseOrderBy(XSLParser->OrderBy());
    if (FTemplateType == ttyRecord && FRecordID == -1 && hasPage)
        FRecordID = page.RecordID;

    if (!CheckResult)
        return;
    if (hasPage && FFilter.Count() == 0 && page.PageType == eptList && FTemplateType == ttyList)
        RestoreList(page);
    if (FTemplateType == ttyRecord && FFilter.Count() > 0)
        FindRecord();
    if (FTemplateType == ttyList) {
        for (int i = 0; i < FXSLParamValues.Count(); ++i) {
            TXSLParamValue *p = FXSLParamValues.Item(i);
            if (p->Name().compare(QLatin1String("doctitle"), Qt::CaseInsensitive) == 0)
                p->SetValue(ReplaceFilterPlaceholders(p->Value(), &FFilter));
        }
    }
    if (FTemplateType == ttyRecord) {
        const QString table = Db().Tables.XMLNameToTableName(XSLParser->Table());
        if (!Db().LocateRecord(FRecordID, table))
            throw Exception(QStringLiteral("Record does not exist."));
    }
}

void TParseSRC::ParseItem(const QString &Item, bool CheckResult, const QString &DefaultTable)
{
    // The operator is the first of the list that the item holds anywhere,
    // taken in the list's order; its first place splits key from value. So
    // "a=b<c" is the key "a" with the value "b<c", and "a<b=c" the key "a<b"
    // with the value "c".
    QString op;
    qsizetype best = -1;
    for (const char *candidate : kOperators) {
        best = Item.indexOf(QLatin1String(candidate));
        if (best >= 0) {
            op = QLatin1String(candidate);
            break;
        }
    }
    QString key = Trim(best < 0 ? Item : Item.left(best));
    const QString value = best < 0 ? QString() : Item.mid(best + op.size());
    bool orBefore = false;
    if (key.startsWith(QLatin1Char('!'))) {
        key.remove(0, 1);
        orBefore = true;
    }
    const QString k = key.toLower();
    if (k.isEmpty() || k == QLatin1String("id")) {
        FRecordID = ToIntDef(WithoutThousandSeparators(value), -1);
    } else if (k == QLatin1String("pg")) {
        FPageNo = ToIntDef(value, -1);
        if (TXMLBuilder *builder = Builder())
            builder->SetPageNo(FPageNo);
    } else if (k == QLatin1String("or")) {
        SetItem(FFilter, ityOR);
    } else if (k == QLatin1String("(")) {
        SetItem(FFilter, ityLeftP);
    } else if (k == QLatin1String(")")) {
        SetItem(FFilter, ityRightP);
    } else if (k.startsWith(QLatin1String("max"))) {
        FMax = ToIntDef(value, 0);
    } else if (k == QLatin1String("shuffle")) {
        FShuffle = true;
    } else if (k == QLatin1String("random")) {
        FRandom = true;
    } else if (k.startsWith(QLatin1String("xslparam:"))) {
        FXSLParamValues.Add(key.mid(9), value);
    } else if (k == QLatin1String("orderby")) {
        ParseOrderBy(value);
    } else if (k == QLatin1String("sqldistinct")) {
        SetSqlDistinct(value, CheckResult);
    } else if (k == QLatin1String("xmltitle")) {
        FXMLTitle = value;
    } else if (k == QLatin1String("xmltemplatename")) {
        FXMLTemplateName = value;
    } else if (k == QLatin1String("filenameid")) {
        FXMLFilenameID = MakeValidFileName(value);
    } else if (k == QLatin1String("validate")) {
        const QString v = value + QLatin1Char(',');
        FValidate = GetDelimitedField(v, 1, QStringLiteral(",")).compare(QLatin1String("no"), Qt::CaseInsensitive) != 0;
        FValidateCount = ToIntDef(GetDelimitedField(v, 2, QStringLiteral(",")), 0);
        FValidateFlag = ToIntDef(GetDelimitedField(v, 3, QStringLiteral(",")), 0);
    } else {
        AddCondition(key, op, value, orBefore, CheckResult, DefaultTable);
    }
}

void TParseSRC::AddCondition(const QString &Key, const QString &Op, QString Value, bool OrBefore, bool CheckResult,
                             const QString &DefaultTable)
{
    QString tableName, fieldName;
    SplitTableField(Key, DefaultTable.isEmpty() ? XSLParser->Table() : DefaultTable, tableName, fieldName);
    if (FFilename.isEmpty() && XSLParser->Table().isEmpty())
        XSLParser->SetTable(tableName);
    TXMLBuilder *builder = Builder();
    TDBField *field = builder ? builder->FindFieldByName(tableName, fieldName, true, true) : nullptr;
    if (!field) {
        if (CheckResult)
            throw Exception(QStringLiteral("Unknown table/field: %1.%2").arg(tableName, fieldName));
        return;
    }
    TSearchOperator op = OperatorOf(Op);
    // The product's search helper may put the value into the form it searches.
    if (const TOrbSearchHelper *helper = Db().SearchHelper.get())
        Value = helper->ValueText(*field, Variant(Value));
    const int type = field->FldType;
    if (type == dao::dbInteger || type == dao::dbLong || type == dao::dbSingle || type == dao::dbDouble)
        Value = WithoutThousandSeparators(Value);
    const TDBTable *table = field->Table();
    if (FTemplateType == ttyRecord && table && field->Name().compare(table->FieldIDName(), Qt::CaseInsensitive) == 0 &&
        IsAllDigits(Value)) {
        FRecordID = ToIntDef(Value, -1);
    } else if (type == dao::dbText && Op == QLatin1String("==") &&
               (Value.startsWith(QLatin1Char('*')) || Value.endsWith(QLatin1Char('*')))) {
        op = opEqualTo;
    }
    if (OrBefore)
        SetItem(FFilter, ityOR);
    TSearchItem *item = FFilter.Add();
    item->Table = table ? table->Name() : tableName;
    item->Field = field->Name();
    item->Value1 = Variant(Value);
    item->SearchOperator = op;
    // The application object decides whether a typed "=" searches with
    // wildcards (its default when there is none).
    if (op == opEqualTo && !Op.isEmpty() &&
        (AppInstance ? AppInstance->DoExplorerCheckForWildcards(*field, Value) : ExplorerCheckForWildcards(*field, Value)))
        item->CheckForWildcards();
}

void TParseSRC::SetSqlDistinct(const QString &Value, bool CheckResult)
{
    QString tableName, fieldName;
    SplitTableField(Trim(Value), XSLParser->Table(), tableName, fieldName);
    TXMLBuilder *builder = Builder();
    const TDBField *field = builder ? builder->FindFieldByName(tableName, fieldName, true, true) : nullptr;
    if (!field || !field->Table()) {
        if (CheckResult)
            throw Exception(QStringLiteral("Unknown table/field: %1.%2").arg(tableName, fieldName));
        return;
    }
    FSqlDistinct = field->Table()->TblName + QLatin1Char('.') + (field->FldName.isEmpty() ? field->Name() : field->FldName);
}

void TParseSRC::ParseOrderBy(const QString &Text)
{
    TXMLBuilder *builder = Builder();
    if (!builder)
        return;
    const QStringList parts = Text.split(QLatin1Char(','));
    for (const QString &raw : parts) {
        QString part = Trim(raw);
        bool descending = false;
        if (part.right(2).toLower() == QLatin1String("-d")) {
            part.chop(2);
            descending = true;
        }
        QString tableName, fieldName;
        SplitTableField(part, XSLParser->Table(), tableName, fieldName);
        const TDBField *field = nullptr;
        try {
            field = builder->FindFieldByName(tableName, fieldName, true, false);
        } catch (const std::exception &) {
        }
        if (!field)
            continue;
        TSortField *sort = FSortOrder.Fields.Add();
        sort->Table = field->Table() ? field->Table()->Name() : tableName;
        sort->Field = field->Name();
        if (descending)
            sort->SortOrder = sfoDescending;
    }
}

// Paging through a list again: the list's conditions and title come from
// the kept record set; a set of marked records is marked again.
void TParseSRC::RestoreList(const TExplorerLinkPage &Page)
{
    TExplorerLinkRecordset rs;
    if (!Explorer->FindRecordset(Page.RecordsetGUID, rs))
        throw Exception(QStringLiteral("Invalid recordset."));
    FMarkedQS = rs.MarkedQS;
    if (rs.Filter)
        FFilter.Assign(*rs.Filter);
    FXMLTitle = rs.XMLTitle;
    if (FXSLParamValues.Count() == 0)
        FXSLParamValues.Assign(Page.XSLParamValues);
    if (!FMarkedQS)
        return;
    TPageDatabase &db = Db();
    TAppWaitState wait;
    TDBTable *table = db.Tables.GetItem(Variant(Page.Table));
    db.Database->Execute(QStringLiteral("UPDATE ") + table->TblName +
                             QStringLiteral(" SET MarkedQS = 0 WHERE MarkedQS = 1"),
                         Variant(int32_t(dao::dbFailOnError)));
    if (!rs.IDList)
        return;
    for (int i = 0; i < rs.IDList->Count(); ++i) {
        if (!db.LocateRecord(rs.IDList->Get(i), Page.Table))
            continue;
        table->Recordset->Edit();
        table->Recordset->SetCollect(Variant(QStringLiteral("MarkedQS")), Variant(int32_t(1)));
        table->Recordset->Update();
    }
}

// The first record that the conditions of a record link select.
void TParseSRC::FindRecord()
{
    TPageDatabase &db = Db();
    const QString t = db.Tables.XMLNameToTableName(XSLParser->Table());
    TOrbSql &sql = *db.Sql;
    sql.Reset(t);
    sql.BuildWhere(&FFilter, false);
    QString statement = QStringLiteral("SELECT ") + t + QLatin1Char('.') + t + QStringLiteral("ID AS ID FROM ") +
                        sql.GetTables() + sql.GetJoins();
    const QString where = sql.GetWhere();
    if (!where.isEmpty())
        statement += QStringLiteral(" WHERE ") + where;
    const QString orderBy = sql.GetOrderBy();
    if (!orderBy.isEmpty())
        statement += QStringLiteral(" ORDER BY ") + orderBy;
    std::unique_ptr<DAORecordset> rs = db.Database->OpenRecordset(statement, Variant(int32_t(dao::dbOpenDynaset)));
    if (!rs->EOF_())
        FRecordID = rs->GetCollect(Variant(QStringLiteral("ID"))).ToInt();
    if (FRecordID == -1)
        throw Exception(QStringLiteral("Record does not exist."));
}
