#include "browse/memo/VekRichEditHtml.h"

#include <QMap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <vector>

namespace {

const QString CRLF = QStringLiteral("\r\n");

QString Number(qreal v)
{
    const qreal r = qRound(v * 10) / 10.0;
    return QString::number(r, 'f', r == qRound(r) ? 0 : 1);
}

QString SafeFontName(const QString &name)
{
    QString r;
    for (QChar c : name) {
        if (c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('_'))
            r += c;
    }
    return r.trimmed();
}

// Text content: escaped, soft line breaks as "<br>", a blank after a blank
// or at the start of a paragraph as a fixed blank so the layout keeps it.
QString EscapeText(const QString &text, bool &afterBlank)
{
    QString r;
    r.reserve(text.size() + 16);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool blank = u == u' ';
        if (blank && afterBlank)
            r += QStringLiteral("&nbsp;");
        else if (u == u'&')
            r += QStringLiteral("&amp;");
        else if (u == u'<')
            r += QStringLiteral("&lt;");
        else if (u == u'>')
            r += QStringLiteral("&gt;");
        else if (u == u'"')
            r += QStringLiteral("&quot;");
        else if (u == u'=')
            r += QStringLiteral("&#61;");
        else if (u == 0x00A0)
            r += QStringLiteral("&nbsp;");
        else if (u == QChar::LineSeparator)
            r += QStringLiteral("<br>");
        else if (u == QChar::ObjectReplacementCharacter)
            continue;
        else if (u < 0x20 && u != u'\t')
            r += QLatin1Char(' ');
        else
            r += c;
        afterBlank = blank || u == QChar::LineSeparator;
    }
    return r;
}

// Attribute values keep their "=": links are read from the page's text by
// later steps, which take "&#61;" as written.
QString EscapeAttribute(const QString &value)
{
    return value.toHtmlEscaped();
}

class TWriter
{
public:
    TWriter(const QTextDocument &document, const QFont &font, const QColor &color, const TRichHtmlEvents &events)
        : FDocument(document), FFont(font), FColor(color.isValid() ? color : QColor(Qt::black)), FEvents(events)
    {
        TextClass(QTextCharFormat()); // ts0: the default text
    }

    TRichHtml Write()
    {
        WriteFrame(FDocument.rootFrame());
        CloseLists(0);
        TRichHtml r;
        r.Body = FLines.join(CRLF);
        QStringList css{QStringLiteral("/* memo styles */")};
        for (int i = 0; i < FTextRules.size(); ++i)
            AddRule(css, QStringLiteral("span.ts%1").arg(i), FTextRules.at(i));
        for (int i = 0; i < FParaRules.size(); ++i)
            AddRule(css, QStringLiteral("span.ps%1, .ps%1").arg(i + 1), FParaRules.at(i));
        r.StyleSheet = css.join(CRLF) + CRLF;
        return r;
    }

private:
    static void AddRule(QStringList &css, const QString &selector, const QStringList &declarations)
    {
        css << selector << QStringLiteral("{");
        for (const QString &d : declarations)
            css << QLatin1Char(' ') + d;
        css << QStringLiteral("}");
    }

    QStringList TextDeclarations(const QTextCharFormat &f) const
    {
        QStringList d;
        QString family = SafeFontName(f.fontFamilies().toStringList().value(0));
        if (family.isEmpty())
            family = SafeFontName(FFont.family());
        if (!family.isEmpty())
            d << QStringLiteral("font-family: '%1';").arg(family);
        qreal size = f.fontPointSize();
        if (size <= 0)
            size = FFont.pointSizeF();
        if (size > 0)
            d << QStringLiteral("font-size: %1pt;").arg(Number(size));
        if (f.hasProperty(QTextFormat::FontWeight) ? f.fontWeight() >= QFont::DemiBold : FFont.bold())
            d << QStringLiteral("font-weight: bold;");
        if (f.hasProperty(QTextFormat::FontItalic) ? f.fontItalic() : FFont.italic())
            d << QStringLiteral("font-style: italic;");
        QStringList decoration;
        if (f.fontUnderline())
            decoration << QStringLiteral("underline");
        if (f.fontStrikeOut())
            decoration << QStringLiteral("line-through");
        if (!decoration.isEmpty())
            d << QStringLiteral("text-decoration: %1;").arg(decoration.join(QLatin1Char(' ')));
        const QBrush fg = f.foreground();
        d << QStringLiteral("color: %1;").arg(fg.style() != Qt::NoBrush ? fg.color().name() : FColor.name());
        const QBrush bg = f.background();
        if (bg.style() != Qt::NoBrush && bg.color().alpha() > 0)
            d << QStringLiteral("background-color: %1;").arg(bg.color().name());
        if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            d << QStringLiteral("vertical-align: super;");
        else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
            d << QStringLiteral("vertical-align: sub;");
        return d;
    }

    int TextClass(const QTextCharFormat &f)
    {
        const QStringList d = TextDeclarations(f);
        const qsizetype i = FTextRules.indexOf(d);
        if (i >= 0)
            return int(i);
        FTextRules << d;
        return int(FTextRules.size() - 1);
    }

    // 0 for the plain paragraph, else the number of its class.
    int ParaClass(const QTextBlockFormat &f)
    {
        QStringList d;
        const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            d << QStringLiteral("text-align: center;");
        else if (a & (Qt::AlignRight | Qt::AlignTrailing))
            d << QStringLiteral("text-align: right;");
        else if (a & Qt::AlignJustify)
            d << QStringLiteral("text-align: justify;");
        const qreal indent = f.leftMargin() + f.indent() * FDocument.indentWidth();
        if (indent > 0)
            d << QStringLiteral("margin-left: %1px;").arg(Number(indent));
        const QBrush bg = f.background();
        if (bg.style() != Qt::NoBrush && bg.color().alpha() > 0)
            d << QStringLiteral("background-color: %1;").arg(bg.color().name());
        if (d.isEmpty())
            return 0;
        qsizetype i = FParaRules.indexOf(d);
        if (i < 0) {
            FParaRules << d;
            i = FParaRules.size() - 1;
        }
        return int(i) + 1;
    }

    QString Picture(const QTextImageFormat &f)
    {
        const QString src = FEvents.SavePicture ? FEvents.SavePicture(f) : QString();
        if (src.isEmpty())
            return QString();
        QSizeF size(f.width(), f.height());
        if (size.width() <= 0 || size.height() <= 0) {
            const QImage image = FDocument.resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>();
            if (size.width() <= 0)
                size.setWidth(image.width());
            if (size.height() <= 0)
                size.setHeight(image.height());
        }
        QString r = QStringLiteral("<img src=\"%1\"").arg(EscapeAttribute(src));
        if (size.width() > 0)
            r += QStringLiteral(" width=%1").arg(qRound(size.width()));
        if (size.height() > 0)
            r += QStringLiteral(" height=%1").arg(qRound(size.height()));
        return r + QStringLiteral(" alt=\"\">");
    }

    QString BlockContent(const QTextBlock &block)
    {
        QString r;
        bool afterBlank = true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat f = fragment.charFormat();
            QString piece;
            if (f.isImageFormat()) {
                piece = Picture(f.toImageFormat());
                afterBlank = false;
            } else {
                const QString text = EscapeText(fragment.text(), afterBlank);
                if (text.isEmpty())
                    continue;
                piece = QStringLiteral("<span class=ts%1>").arg(TextClass(f)) + text + QStringLiteral("</span>");
            }
            for (const QString &name : f.anchorNames())
                r += QStringLiteral("<a name=\"%1\"></a>").arg(EscapeAttribute(name));
            const QString href = f.anchorHref();
            if (f.isAnchor() && !href.isEmpty()) {
                const QString extra = FEvents.WriteHyperlink ? FEvents.WriteHyperlink(href) : QString();
                piece = QStringLiteral("<a href=\"%1\"%2>").arg(EscapeAttribute(href), extra) + piece
                        + QStringLiteral("</a>");
            }
            r += piece;
        }
        return r.isEmpty() ? QStringLiteral("<br>") : r;
    }

    void CloseLists(int keep)
    {
        while (int(FOpenLists.size()) > keep) {
            FLines << (FOpenLists.back().second ? QStringLiteral("</ol>") : QStringLiteral("</ul>"));
            FOpenLists.pop_back();
        }
    }

    void WriteBlock(const QTextBlock &block)
    {
        const int cls = ParaClass(block.blockFormat());
        const QString classAttr = cls ? QStringLiteral(" class=ps%1").arg(cls) : QString();
        QTextList *list = block.textList();
        if (!list) {
            CloseLists(0);
            FLines << QStringLiteral("<p%1>").arg(classAttr) + BlockContent(block) + QStringLiteral("</p>");
            return;
        }
        // Lists nest by their indent: leave the lists at or deeper than
        // this one, unless it is this one.
        while (!FOpenLists.empty() && FOpenLists.back().first != list
               && FOpenLists.back().first->format().indent() >= list->format().indent())
            CloseLists(int(FOpenLists.size()) - 1);
        if (FOpenLists.empty() || FOpenLists.back().first != list) {
            const QTextListFormat::Style style = list->format().style();
            const bool numbered = style == QTextListFormat::ListDecimal || style == QTextListFormat::ListLowerAlpha
                                  || style == QTextListFormat::ListUpperAlpha
                                  || style == QTextListFormat::ListLowerRoman
                                  || style == QTextListFormat::ListUpperRoman;
            FLines << QStringLiteral("<%1 style=\"text-indent: 0px; margin-left: 20px; list-style-position: "
                                     "outside;\">")
                          .arg(numbered ? QStringLiteral("ol") : QStringLiteral("ul"));
            FOpenLists.emplace_back(list, numbered);
        }
        FLines << QStringLiteral("<li%1>").arg(classAttr) + BlockContent(block) + QStringLiteral("</li>");
    }

    void WriteTable(QTextTable *table)
    {
        CloseLists(0);
        const QTextTableFormat tf = table->format();
        const QBrush borderBrush = tf.borderBrush();
        const QColor borderColor = borderBrush.style() != Qt::NoBrush ? borderBrush.color() : QColor(Qt::black);
        QString tag = QStringLiteral("<table");
        const QTextLength width = tf.width();
        if (width.type() == QTextLength::FixedLength)
            tag += QStringLiteral(" width=%1").arg(qRound(width.rawValue()));
        else if (width.type() == QTextLength::PercentageLength)
            tag += QStringLiteral(" width=\"%1%\"").arg(qRound(width.rawValue()));
        tag += QStringLiteral(" border=%1 cellpadding=%2 cellspacing=%3 style=\"border-color: %4; "
                              "border-collapse: collapse;\">")
                   .arg(qRound(tf.border()))
                   .arg(qRound(tf.cellPadding()))
                   .arg(qRound(tf.cellSpacing()))
                   .arg(borderColor.name());
        FLines << tag;
        const QList<QTextLength> columns = tf.columnWidthConstraints();
        for (int row = 0; row < table->rows(); ++row) {
            FLines << QStringLiteral("<tr valign=top>");
            for (int column = 0; column < table->columns(); ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                if (!cell.isValid() || cell.row() != row || cell.column() != column)
                    continue; // covered by a spanning cell
                QString td = QStringLiteral("<td width=");
                const QTextLength cw = columns.value(column);
                if (cw.type() == QTextLength::FixedLength)
                    td += QString::number(qRound(cw.rawValue()));
                else if (cw.type() == QTextLength::PercentageLength)
                    td += QStringLiteral("\"%1%\"").arg(qRound(cw.rawValue()));
                else
                    td += QStringLiteral("\"%1%\"").arg(100 / table->columns());
                if (cell.rowSpan() > 1)
                    td += QStringLiteral(" rowspan=%1").arg(cell.rowSpan());
                if (cell.columnSpan() > 1)
                    td += QStringLiteral(" colspan=%1").arg(cell.columnSpan());
                td += QStringLiteral(" style=\"border-color: %1;\">").arg(borderColor.name());
                FLines << td;
                WriteRange(cell.begin(), cell.end());
                CloseLists(0);
                FLines << QStringLiteral("</td>");
            }
            FLines << QStringLiteral("</tr>");
        }
        FLines << QStringLiteral("</table>");
    }

    void WriteRange(QTextFrame::iterator it, const QTextFrame::iterator &end)
    {
        for (; it != end; ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                if (auto *table = qobject_cast<QTextTable *>(child))
                    WriteTable(table);
                else
                    WriteFrame(child);
            } else if (it.currentBlock().isValid()) {
                WriteBlock(it.currentBlock());
            }
        }
    }

    void WriteFrame(QTextFrame *frame) { WriteRange(frame->begin(), frame->end()); }

    const QTextDocument &FDocument;
    QFont FFont;
    QColor FColor;
    const TRichHtmlEvents &FEvents;
    QStringList FLines;
    QList<QStringList> FTextRules;
    QList<QStringList> FParaRules;
    std::vector<std::pair<QTextList *, bool>> FOpenLists; // list, numbered
};

} // namespace

TRichHtml SaveRichHtml(const QTextDocument &document, const QFont &defaultFont, const QColor &defaultColor,
                       const TRichHtmlEvents &events)
{
    return TWriter(document, defaultFont, defaultColor, events).Write();
}
