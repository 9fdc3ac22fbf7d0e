#include "browse/explorer/VekExplorerCommands.h"

#include "browse/pages/VekXSLParser.h"
#include "core/OrbConfigProcs.h"

#include <QRegularExpression>

namespace {

// The first line and the rest of a message (CR LF, LF or CR end a line).
void SplitFirstLine(const QString &Message, QString &First, QString &Rest)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QRegularExpressionMatch m = lineBreak.match(Message);
    if (!m.hasMatch()) {
        First = Message;
        Rest.clear();
        return;
    }
    First = Message.left(m.capturedStart());
    Rest = Message.mid(m.capturedEnd());
    const QRegularExpressionMatch next = lineBreak.match(Rest);
    if (next.hasMatch() && next.capturedStart() == 0)
        Rest = Rest.mid(next.capturedEnd());
}

QString Escaped(const QString &Text) { return Text.toHtmlEscaped(); }

} // namespace

QString ExplorerErrorTitle(const QString &Message)
{
    QString first;
    QString rest;
    SplitFirstLine(Message, first, rest);
    return QStringLiteral("ERROR: ") + first;
}

QStringList ExplorerErrorPage(const QString &Message, bool BlackBackground, const QString &DAOError)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QString first;
    QString rest;
    SplitFirstLine(Message, first, rest);
    const QString title = Escaped(QStringLiteral("ERROR: ") + first);
    QString detail = Escaped(rest);
    detail.replace(lineBreak, QStringLiteral("<BR/>"));

    QStringList page;
    page << QStringLiteral("<HTML>") << QStringLiteral("<TITLE>Error: ") + title + QStringLiteral("</TITLE>");
    page << (BlackBackground ? QStringLiteral("<BODY BGCOLOR=\"#000000\" TEXT=\"#FFFBF0\">") : QStringLiteral("<BODY>"));
    page << QStringLiteral("<FONT COLOR=\"#FF0000\" SIZE=\"+2\"><B>") + title + QStringLiteral("</B></FONT>");
    page << QStringLiteral("<P>");
    if (!detail.isEmpty())
        page << QStringLiteral("<FONT SIZE=\"+1\"><B>") + detail + QStringLiteral("</FONT></B>");
    if (!DAOError.isEmpty())
        page << QStringLiteral("<P>") << QStringLiteral("<B>") + Escaped(DAOError) + QStringLiteral("</B>");
    page << QStringLiteral("</BODY>") << QStringLiteral("</HTML>");
    return page;
}

std::vector<TExplorerHistoryItem> ExplorerHistoryItems(const QStringList &Titles, int Index, bool Forward)
{
    std::vector<TExplorerHistoryItem> items;
    const int step = Forward ? 1 : -1;
    for (int i = Index + step; i >= 0 && i < Titles.size() && items.size() < 10; i += step) {
        QString caption = Titles.at(i);
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        items.push_back({caption, i});
    }
    return items;
}

int ExplorerListPageCount(int IDCount, int RecordsPerPage)
{
    const int perPage = RecordsPerPage < 1 ? TVekXSLParser::kDefaultRecordsPerPage : RecordsPerPage;
    if (IDCount <= 0)
        return 0;
    return (IDCount + perPage - 1) / perPage;
}

QString ExplorerSaveFileName(const QString &Title, const QString &Ext)
{
    return MakeValidFileName(Title).left(250) + Ext;
}
