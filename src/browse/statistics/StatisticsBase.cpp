#include "browse/statistics/StatisticsBase.h"

#include "browse/statistics/OrbChart.h"
#include "browse/schema/SchemaDatabase.h"
#include "browse/schema/OrbSql.h"
#include "core/OrbApp.h"
#include "core/OrbAppServices.h"
#include "core/OrbConfigProcs.h"
#include "core/VekCommonText.h"
#include "core/VekDates.h"
#include "dao/DAO3x.h"
#include "platform/ole/FormatSettings.h"

#include <QApplication>
#include <QDate>

#include <algorithm>
#include <cstdlib>

namespace {

const QString kEmptyLabel = QStringLiteral("[empty]");

bool IsAsciiDigits(const QString &s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A grouped date value as the number of its step: a day number, a month
// number (year x 12 + month - 1, where month 00 is the December before and
// month 13 the January after) or a year. False for anything else.
bool DateStep(const QString &value, TDateInclude kind, qint64 &step)
{
    const int length = kind == dicYMD ? 8 : kind == dicYM ? 6 : 4;
    if (value.size() != length || !IsAsciiDigits(value))
        return false;
    const int year = value.left(4).toInt();
    switch (kind) {
    case dicYMD: {
        const QDate d(year, value.mid(4, 2).toInt(), value.mid(6, 2).toInt());
        if (!d.isValid())
            return false;
        step = d.toJulianDay();
        return true;
    }
    case dicYM: {
        const int month = value.mid(4, 2).toInt();
        if (month > 13)
            return false;
        step = qint64(year) * 12 + month - 1;
        return true;
    }
    case dicY:
        step = year;
        return true;
    }
    return false;
}

QString StepValue(qint64 step, TDateInclude kind)
{
    switch (kind) {
    case dicYMD:
        return QDate::fromJulianDay(step).toString(QStringLiteral("yyyyMMdd"));
    case dicYM: {
        const qint64 year = step >= 0 ? step / 12 : (step - 11) / 12;
        return QStringLiteral("%1%2").arg(year, 4, 10, QLatin1Char('0')).arg(step - year * 12 + 1, 2, 10,
                                                                                QLatin1Char('0'));
    }
    case dicY:
        return QStringLiteral("%1").arg(step, 4, 10, QLatin1Char('0'));
    }
    return QString();
}

QString ValueText(const Variant &v) { return v.IsEmptyOrNull() ? QString() : Trim(VariantToString(v)); }

double ValueNumber(const Variant &v)
{
    if (v.IsEmptyOrNull())
        return 0;
    double d = 0;
    return TryStrToFloat(VariantToString(v), d) ? d : 0;
}

}  // namespace

TfrmStatisticsBase::TfrmStatisticsBase(QWidget *parent)
    : TfrmVekForm(parent), Chart(new TOrbChart(this)), Themes(TOrbChart::ThemeNames())
{
    setWindowTitle(QStringLiteral("Statistics"));
}

TfrmStatisticsBase::~TfrmStatisticsBase() = default;

TStatisticsDefinitionItem &TfrmStatisticsBase::Def() const
{
    if (!Definition)
        throw Exception(QStringLiteral("The statistics window has no statistic to show."));
    return *Definition;
}

TStatisticsData &TfrmStatisticsBase::Points() const
{
    if (!Data)
        throw Exception(QStringLiteral("The statistics window has no data to show."));
    return *Data;
}

// ---------------------------------------------------------------- query

void TfrmStatisticsBase::QuickFilterValues(std::vector<Variant> &List)
{
    const TStatisticsDefinitionItem &def = Def();
    if (!def.QuickFilterField || def.QuickFilterAll)
        return;
    for (int row : QuickFilterSelectedRows) {
        if (static_cast<int>(List.size()) == kMaxQuickFilterValues) {
            QApplication::beep();
            return;
        }
        if (QuickFilterGrid.GotoRecordsetRow(row))
            List.push_back(QuickFilterGrid.Recordset->GetCollect(Variant(QStringLiteral("FieldValue"))));
    }
}

void TfrmStatisticsBase::ApplyStatisticsFilter()
{
    TSchemaDatabase *db = SchemaDatabase();
    if (!db || !db->Sql)
        throw Exception(QStringLiteral("No database is open"));
    const TStatisticsDefinitionItem &def = Def();
    TSearchCriteria filter;
    filter.Assign(def.Filter);
    std::vector<Variant> values;
    QuickFilterValues(values);
    if (!values.empty()) {
        const bool grouped = filter.Count() > 0;
        if (grouped)
            filter.Add()->ItemType = ityLeftP;
        const TDBField &field = *def.QuickFilterField;
        for (size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                filter.Add()->ItemType = ityOR;
            TSearchItem *item = filter.Add();
            item->Table = field.Table() ? field.Table()->Name() : QString();
            item->Field = field.Name();
            item->SearchOperator = opEqualTo;
            item->Value1 = values[i];
            item->UseSortBy = true;
        }
        if (grouped)
            filter.Add()->ItemType = ityRightP;
    }
    db->Sql->BuildWhere(&filter, true);
}

void TfrmStatisticsBase::ComputeStatistics()
{
    TSchemaDatabase *db = SchemaDatabase();
    if (!db || !db->Sql || !db->Database)
        throw Exception(QStringLiteral("No database is open"));
    const TStatisticsDefinitionItem &def = Def();
    TStatisticsData &data = Points();
    TDBField *field = def.Field;
    if (!field || !field->Table())
        throw Exception(QStringLiteral("The statistic names no field of the database."));
    TOrbSql &sql = *db->Sql;
    const QString table = field->Table()->Name();

    sql.Reset(table);
    sql.SetQueryFlag(false);
    sql.AddSelectField(table, field->Name(), field->IsLookup() && def.FieldShowSortBy);
    QString x = sql.GetSelectList();

    // A lookup groups by the lookup's text, whatever type its key has.
    const bool isBoolean = field->FldType == dao::dbBoolean;
    const bool isNumeric = field->IsNumeric() && !field->IsLookup();
    const bool isDate = field->FldType == dao::dbDate;
    QString notEmpty;
    if (isBoolean || isNumeric)
        notEmpty = QStringLiteral(" (") + x + QStringLiteral(" IS NOT NULL)");
    else if (field->RealDate)
        notEmpty = QStringLiteral(" (") + x + QStringLiteral(" IS NOT NULL AND ") + x + QStringLiteral("> 0)");
    else
        notEmpty = QStringLiteral(" (LEN(TRIM(") + x + QStringLiteral(")) > 0)");

    if (isDate) {
        if (field->RealDate) {
            const QString formatted = QStringLiteral("FORMAT(") + x + QStringLiteral(", \"yyyymmdd\")");
            if (def.DateInclude == dicYMD)
                x = formatted;
            else
                x = QStringLiteral("LEFT(") + formatted + (def.DateInclude == dicYM ? QStringLiteral(", 6)")
                                                                                     : QStringLiteral(", 4)"));
        } else if (def.DateInclude == dicYMD) {
            x = QStringLiteral("IIF(LEN(") + x + QStringLiteral(") = 4, ") + x + QStringLiteral(" + \"0101\", ") + x +
                QLatin1Char(')');
        } else if (def.DateInclude == dicYM) {
            x = QStringLiteral("LEFT(IIF(LEN(") + x + QStringLiteral(") = 4, ") + x + QStringLiteral(" + \"01\", ") +
                x + QStringLiteral("), 6)");
        } else {
            x = QStringLiteral("LEFT(") + x + QStringLiteral(", 4)");
        }
    }

    ApplyStatisticsFilter();

    const QString sumExpr = def.SumField ? SumExpression(*def.SumField) : QString();
    const QString countExpr = def.SumField ? QString() : CountExpression();
    QString statement = QStringLiteral("SELECT DISTINCT ");
    if (def.TopRecords >= 1)
        statement += QStringLiteral("TOP ") + QString::number(def.TopRecords) + QLatin1Char(' ');
    if (def.SumField)
        statement += x + QStringLiteral(" AS FieldValue, SUM(") + sumExpr + QStringLiteral(") AS CalcValue FROM ");
    else
        statement += x + QStringLiteral(" AS FieldValue, ") + countExpr + QStringLiteral(" AS CalcValue FROM ");
    statement += sql.GetTables() + sql.GetJoins();
    const QString where = sql.GetWhere();
    statement += where.isEmpty() ? QStringLiteral(" WHERE") : QStringLiteral(" WHERE ") + where + QStringLiteral(" AND");
    statement += notEmpty;
    statement += QStringLiteral(" GROUP BY ") + x;
    const QString countOrder = def.SumField ? QStringLiteral("SUM(") + sumExpr + QLatin1Char(')') : countExpr;
    switch (def.SortBy) {
    case ssbValue: statement += QStringLiteral(" ORDER BY ") + x; break;
    case ssbValueDesc: statement += QStringLiteral(" ORDER BY ") + x + QStringLiteral(" DESC"); break;
    case ssbCount: statement += QStringLiteral(" ORDER BY ") + countOrder; break;
    case ssbCountDesc: statement += QStringLiteral(" ORDER BY ") + countOrder + QStringLiteral(" DESC"); break;
    }

    std::unique_ptr<DAORecordset> rs =
        db->Database->OpenRecordset(statement, Variant(int32_t(dao::dbOpenSnapshot)));
    const int32_t pointsPerPage = data.PointsPerPage;
    data.Clear();
    data.PointsPerPage = pointsPerPage;
    const Variant fieldValue(QStringLiteral("FieldValue"));
    const Variant calcValue(QStringLiteral("CalcValue"));
    double total = 0;
    while (!rs->EOF_()) {
        total += ValueNumber(rs->GetCollect(calcValue));
        rs->MoveNext();
    }
    data.Total = total;

    // Missing dates are added only while the points run in date order,
    // forwards or backwards.
    const bool dateOrder = def.SortBy == ssbValue || def.SortBy == ssbValueDesc;
    const bool fillDates = isDate && def.AddMissingDates && dateOrder && def.ChartType >= kChartBar &&
                           def.ChartType <= kChartLine;
    const QString yearStart = def.SortBy == ssbValue ? QStringLiteral("00") : QStringLiteral("13");
    const QString yearEnd = def.SortBy == ssbValue ? QStringLiteral("13") : QStringLiteral("00");
    const TOrbConfig *config = AppInstance ? AppInstance->Config() : nullptr;
    const int decimals = field->NumericDecimals().value_or(0);
    QString previous;
    int n = 0;
    if (TSchemaDatabase::GotoFirst(*rs)) {
        while (!rs->EOF_()) {
            ++n;
            const QString raw = ValueText(rs->GetCollect(fieldValue));
            QString label;
            if (raw.isEmpty()) {
                label = kEmptyLabel;
            } else if (isBoolean) {
                const bool checked = raw == QLatin1String("True");
                label = config ? (checked ? config->TextBool_Checked() : config->TextBool_Unchecked())
                               : (checked ? QStringLiteral("Yes") : QStringLiteral("No"));
            } else if (isNumeric) {
                double number = 0;
                if (!TryStrToFloat(raw, number))
                    number = 0;
                label = orbapp::FormatNumber(number, true, 0, decimals);
            } else if (isDate) {
                if (fillDates) {
                    if (n > 1)
                        FillMissingDates(previous, raw, def.DateInclude, data);
                    else if (def.DateInclude == dicYM)
                        FillMissingDates(raw.left(4) + yearStart, raw, dicYM, data);
                }
                previous = raw;
                label = DateLabel(raw, def.DateInclude);
            } else {
                label = raw;
            }
            const Variant value = rs->GetCollect(calcValue);
            data.Add(Variant(label), value.IsEmptyOrNull() ? 0.0 : ValueNumber(value));
            rs->MoveNext();
        }
    }
    if (fillDates && n > 0 && def.DateInclude == dicYM)
        FillMissingDates(previous, previous.left(4) + yearEnd, dicYM, data);

    AfterCompute();
    data.CalculateMinMax();
}

// ---------------------------------------------------------------- dates

QString TfrmStatisticsBase::DateLabel(const QString &Value, TDateInclude DateInclude)
{
    switch (DateInclude) {
    case dicYMD: return FormatPartialDate(Value, true, true, true, true, true);
    case dicYM: return GetShortMonthName(Value.mid(4, 2)) + QLatin1Char(' ') + Value.left(4);
    case dicY: return Value;
    }
    return Value;
}

void TfrmStatisticsBase::FillMissingDates(const QString &Prev, const QString &Next, TDateInclude DateInclude,
                                          TStatisticsData &Data)
{
    qint64 from = 0, to = 0;
    if (!DateStep(Prev, DateInclude, from) || !DateStep(Next, DateInclude, to))
        return;
    const qint64 gap = std::llabs(to - from) - 1;
    if (gap < 1 || gap > kMaxFillSteps)
        return;
    const int direction = to > from ? 1 : -1;
    for (qint64 step = from + direction; step != to; step += direction)
        Data.Add(Variant(DateLabel(StepValue(step, DateInclude), DateInclude)), 0);
}

// ---------------------------------------------------------------- chart

QString TfrmStatisticsBase::GetValueFormat() const
{
    const TStatisticsDefinitionItem &def = Def();
    const int decimals = def.SumField ? def.SumField->NumericDecimals().value_or(0) : 0;
    return decimals > 0 ? QStringLiteral("#,##0.") + QString(decimals, QLatin1Char('0')) : QStringLiteral("#,##0");
}

QString TfrmStatisticsBase::GetTheme(int Index) const
{
    return Index < 0 || Index >= Themes.size() ? TStatisticsDefinitionItem::DefaultTheme() : Themes.at(Index);
}

void TfrmStatisticsBase::ResetChart() { Chart->Reset(); }

void TfrmStatisticsBase::ClearSeries()
{
    ResetChart();
    for (int i = 0; i < TOrbChart::kSeriesCount; ++i)
        Chart->Series(i).Clear();
}

void TfrmStatisticsBase::SetupChart()
{
    const TStatisticsDefinitionItem &def = Def();
    const TStatisticsData &data = Points();
    Chart->View3D = def.View3D;
    const int count = data.Count();
    Chart->Chart3DPercent = count <= 15 ? 15 : count <= 31 ? 10 : 5;
    Chart->LegendVisible = def.Legend;
    const QString format = GetValueFormat();
    for (int i = 0; i < TOrbChart::kSeriesCount; ++i) {
        TChartSeries &s = Chart->Series(i);
        s.Active = def.ChartType == i + 1;
        s.MarksVisible = def.Labels;
        s.MarksArrowColor = QColor(0x80, 0x80, 0x80);
        s.ValueFormat = format;
    }
    const bool horizontal = def.ChartType == kChartHorizBar;
    TChartAxis &values = horizontal ? Chart->BottomAxis : Chart->LeftAxis;
    TChartAxis &labels = horizontal ? Chart->LeftAxis : Chart->BottomAxis;
    values.ValueLabels = true;
    values.LabelsVisible = true;
    values.ValueFormat = format;
    values.Increment = 1;
    values.Minimum = data.Minimum();
    values.Maximum = data.Maximum();
    values.Automatic = false;
    labels.ValueLabels = false;
    labels.LabelsVisible = def.AxisLabels;
    labels.Automatic = true;
    for (TChartAxis *axis : {&Chart->BottomAxis, &Chart->LeftAxis}) {
        axis->MinimumOffset = 0;
        axis->MaximumOffset = 0;
        axis->TicksVisible = false;
        axis->MinorTickCount = 0;
    }
    const int pages = data.PageCount();
    Chart->MaxPointsPerPage = pages > 1 && data.Page == pages ? data.PointsPerPage : 0;
}

void TfrmStatisticsBase::DrawChart()
{
    const TStatisticsData &data = Points();
    ClearSeries();
    SetupChart();
    const int start = data.StartPoint();
    const int end = std::min(data.EndPoint(), data.Count() - 1);
    for (int i = std::max(start, 0); i <= end; ++i) {
        const TStatisticsDataItem *point = data[i];
        const QString label = VariantToString(point->FieldValue);
        for (int s = 0; s < TOrbChart::kSeriesCount; ++s) {
            TChartSeries &series = Chart->Series(s);
            if (series.Kind == cskHorizBar)
                series.AddAt(end - start - (i - start), point->CalcValue, label);
            else
                series.Add(point->CalcValue, label);
        }
    }
    Chart->update();
}
