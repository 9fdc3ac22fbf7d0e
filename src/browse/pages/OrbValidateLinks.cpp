// Link validation of the database object: a record browser page drops its
// links to lists that would show too few records.
#include "browse/pages/PageDatabase.h"

#include "browse/pages/HTMLParser.h"
#include "browse/pages/HtmlTextEdits.h"
#include "browse/pages/KeepXSLHeader.h"
#include "browse/schema/OrbSql.h"
#include "browse/pages/ParseSRC.h"
#include "core/VekCommonText.h"
#include "dao/DAO3x.h"

namespace {

// The records a link's list would hold in its main table; 0 when they
// cannot be counted.
int CountLinkRecords(TPageDatabase &Db, const TParseSRC &Link)
{
    try {
        const QString table = Db.Tables.XMLNameToTableName(XSLParser->Table());
        TSearchCriteria criteria;
        criteria.Assign(Link.Filter());
        Db.Sql->Reset(table);
        Db.AmendCriteria(criteria, Link.ValidateFlag());
        Db.Sql->BuildWhere(&criteria, true);
        QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + Db.Sql->GetTables() + Db.Sql->GetJoins();
        const QString where = Db.Sql->GetWhere();
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where;
        std::unique_ptr<DAORecordset> rs = Db.Database->OpenRecordset(sql, Variant(int32_t(dao::dbOpenSnapshot)));
        const Variant count = rs->GetCollect(Variant(int32_t(0)));
        return count.IsEmptyOrNull() ? 0 : count.ToInt();
    } catch (...) {
        return 0;
    }
}

}  // namespace

void TPageDatabase::ValidateLinks(QStringList &Lines, const QString &TemplateFile)
{
    const QString text = Lines.join(QLatin1Char('\n'));
    if (!text.contains(QLatin1String("validate="), Qt::CaseInsensitive))
        return;
    const TKeepXSLHeader keep;
    THTMLParser parser;
    parser.Parse(text);
    TTagNodeList anchors;
    parser.Tree()->GetTags(QStringLiteral("a"), &anchors);
    THtmlTextEdits edits(text);
    for (int i = 0; i < anchors.Count(); ++i) {
        const TTagNode *anchor = anchors[i];
        const QString value = DecodeCharRefs(anchor->ParamValue(QStringLiteral("href")));
        if (!value.contains(QLatin1String("validate="), Qt::CaseInsensitive))
            continue;
        QString href = DecodeURL(value);
        bool keepText = href.contains(QLatin1String(".xsl"), Qt::CaseInsensitive);
        if (!keepText)
            href = href.mid(href.indexOf(QLatin1Char(':')) + 1);
        TParseSRC link;
        link.Parse(href, TemplateFile, false, false);
        if (link.ValidateFlag() & 2)
            keepText = false;
        if (!link.Validate() || (link.TemplateType() != ttyList && keepText) || link.Filter().Count() == 0)
            continue;
        if (CountLinkRecords(*this, link) >= link.ValidateCount())
            continue;
        if (keepText)
            edits.RemoveTags(*anchor);
        else
            edits.RemoveElement(*anchor);
    }
    if (!edits.IsEmpty())
        Lines = edits.Apply().split(QLatin1Char('\n'));
}
