// The chart command of generated pages (TPageDatabase::ProcessChartCommands).
#include "browse/pages/PageDatabase.h"

#include "browse/statistics/OrbChart.h"
#include "browse/schema/OrbXMLBuilder.h"
#include "browse/pages/ParseSRC.h"
#include "browse/statistics/StatisticsBase.h"
#include "core/OrbApp.h"
#include "core/VekCommonText.h"
#include "platform/ole/FormatSettings.h"

#include <algorithm>

namespace {

const QString kChartCommand = QStringLiteral("##cmd:chart:");
const QString kCommandEnd = QStringLiteral("##");

// A size of the command: Default for a missing, unreadable or non-positive
// number, at most Max.
int ChartSide(const QStringList &parts, int index, int Default, int Max)
{
    const int v = index < parts.size() ? StrToIntDef(parts.at(index), 0) : 0;
    return v <= 0 ? Default : std::min(v, Max);
}

int Number(const QStringList &parts, int index, int Default)
{
    return index < parts.size() ? StrToIntDef(parts.at(index), Default) : Default;
}

QString TextAt(const QStringList &parts, int index) { return index < parts.size() ? Trim(parts.at(index)) : QString(); }

// One chart command (entity-decoded, without its closing "##"): the
// picture tag, or nothing. Failures reach the caller.
QString MakeChart(TPageDatabase &Db, const QString &Command)
{
    const QStringList parts = Command.mid(kChartCommand.size()).split(QLatin1Char(','));
    const int width = ChartSide(parts, 0, 400, TPageDatabase::kMaxChartSide);
    const int height = ChartSide(parts, 1, 200, TPageDatabase::kMaxChartSide);
    const int chartType = Number(parts, 2, 1);
    const int theme = Number(parts, 3, 1);
    const int palette = Number(parts, 4, 1);
    const QString table = TextAt(parts, 5);
    const QString fieldName = TextAt(parts, 6);
    const QString sumName = TextAt(parts, 7);
    int flags = Number(parts, 8, 0);
    if (flags == -1)
        flags = 22;
    int sortBy = Number(parts, 9, 1);
    if (sortBy < 1 || sortBy > 4)
        sortBy = 4;
    int dateParts = Number(parts, 10, 1);
    if (dateParts < 1 || dateParts > 3)
        dateParts = 1;
    const int top = Number(parts, 11, 32);
    const QString filter = TextAt(parts, 12);
    const QString title = TextAt(parts, 13);

    if (!AppInstance || !AppInstance->StatisticsFormClass)
        throw Exception(QStringLiteral("The program has no statistics window."));
    if (!Db.XMLBuilder)
        throw Exception(QStringLiteral("The database object has no XML builder."));
    const std::unique_ptr<TfrmStatisticsBase> window = AppInstance->StatisticsFormClass();
    TStatisticsDefinitionItem definition;
    TStatisticsData data;
    window->Definition = &definition;
    window->Data = &data;
    TOrbChart &chart = *window->Chart;
    chart.resize(width, height);

    definition.Field = Db.XMLBuilder->FindFieldByName(table, fieldName, true, true);
    if (!definition.Field || !definition.Field->Table())
        throw Exception(QStringLiteral("Unknown field: \"%1\".").arg(fieldName));
    if (!sumName.isEmpty()) {
        definition.SumField = Db.XMLBuilder->FindFieldByName(table, sumName, true, true);
        if (!definition.SumField)
            throw Exception(QStringLiteral("Unknown field: \"%1\".").arg(sumName));
    }
    definition.ChartType = chartType;
    data.ChartType = chartType;
    chart.ApplyTheme(window->GetTheme(theme - 1), palette != 0 ? palette : -1);
    if (!title.isEmpty())
        chart.Title = title;
    definition.SortBy = static_cast<TStatSortBy>(sortBy - 1);
    definition.DateInclude = static_cast<TDateInclude>(dateParts - 1);
    definition.TopRecords = top;
    definition.PointsPerPage = 0;
    data.PointsPerPage = 0;
    definition.View3D = flags & 1;
    definition.Legend = flags & 2;
    definition.Labels = flags & 4;
    definition.AxisLabels = flags & 8;
    definition.FieldShowSortBy = flags & 16;
    definition.AddMissingDates = flags & 32;
    if (!filter.isEmpty()) {
        TParseSRC link;
        link.Parse(filter, QString(), false, false, QString(), definition.Field->Table()->Name());
        definition.Filter.Assign(link.Filter());
    }

    window->ComputeStatistics();
    if (data.Count() == 0)
        return QString();
    window->DrawChart();
    QByteArray jpeg;
    if (!chart.ExportJPEG(jpeg))
        throw Exception(QStringLiteral("The chart could not be saved as a picture."));
    Db.PageImages.push_back(jpeg);
    return QStringLiteral("<img src=\"*IMAGELIST:%1\" width=\"%2\" height=\"%3\" border=\"0\"/>")
        .arg(Db.PageImages.size() - 1)
        .arg(width)
        .arg(height);
}

}  // namespace

void TPageDatabase::ProcessChartCommands(QStringList &Lines)
{
    PageImages.clear();
    const QString text = Lines.join(QLatin1Char('\n'));
    QString result;
    qsizetype pos = 0;
    int charts = 0;
    for (;;) {
        const qsizetype start = text.indexOf(kChartCommand, pos);
        const qsizetype end = start < 0 ? -1 : text.indexOf(kCommandEnd, start + kChartCommand.size());
        if (end < 0) {
            result += text.mid(pos);
            break;
        }
        result += text.mid(pos, start - pos);
        pos = end + kCommandEnd.size();
        if (++charts > kMaxChartsPerPage)
            continue;
        try {
            result += MakeChart(*this, DecodeCharRefs(text.mid(start, end - start)));
        } catch (const std::exception &) {
            // A chart that cannot be made shows nothing.
        }
    }
    Lines = result.split(QLatin1Char('\n'));
}
