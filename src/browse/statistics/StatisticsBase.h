// The working operations of the statistics window: the grouping query of a
// statistic (counts or sums of a field's values, filtered, sorted, at most
// a number of groups), the data points it gives (dates grouped by day,
// month or year, with the dates that have no records added as zeros), and
// the chart that shows them a page at a time. The window itself, with its
// definition tree, settings controls and grids, belongs to the product,
// which derives its class from TfrmStatisticsBase (the application
// object's StatisticsFormClass) and says how a count and a sum are written
// in SQL.
#pragma once

#include "browse/statistics/StatisticsClasses.h"
#include "controls/VekGridData.h"
#include "core/VekForm.h"

#include <QString>
#include <QStringList>

#include <vector>

class TDBField;
class TOrbChart;

class TfrmStatisticsBase : public TfrmVekForm
{
    Q_OBJECT
public:
    explicit TfrmStatisticsBase(QWidget *parent = nullptr);
    ~TfrmStatisticsBase() override;

    // The current definition and its data (not owned; set by the caller).
    TStatisticsDefinitionItem *Definition = nullptr;
    TStatisticsData *Data = nullptr;
    // The chart (a child of the window).
    TOrbChart *Chart;
    // The grid of the quick filter's values: its recordset has the column
    // "FieldValue"; the rows the user selected, 1-based, in row order.
    TVekGridData QuickFilterGrid;
    std::vector<int> QuickFilterSelectedRows;
    // The chart themes offered (the chart's built-in ones).
    QStringList Themes;

    // The most quick-filter values one statistic takes.
    static constexpr int kMaxQuickFilterValues = 32;
    // A gap between two dates wider than this many steps is not filled.
    static constexpr int kMaxFillSteps = 10000;

    // Runs the grouping query of Definition and fills Data with its points
    // (the old points are dropped; the points per page are kept). Raises
    // when there is no database object or the query fails.
    void ComputeStatistics();
    // The WHERE part of the database object's SQL builder from the
    // definition's filter and the quick filter's values.
    void ApplyStatisticsFilter();
    // The quick filter's selected values, at most kMaxQuickFilterValues (one
    // more gives a beep and ends the list); none when the quick filter is
    // off or has no field.
    void QuickFilterValues(std::vector<Variant> &List);
    // Adds a zero point for every date step strictly between Prev and Next
    // ("YYYYMMDD", "YYYYMM" or "YYYY" texts as DateInclude says), in the
    // direction from Prev to Next. A month part may be "00" in Prev (from
    // January on) or "13" in Next (up to December). Texts that are not such
    // dates, and gaps wider than kMaxFillSteps, add nothing.
    void FillMissingDates(const QString &Prev, const QString &Next, TDateInclude DateInclude,
                          TStatisticsData &Data);
    // The label of a grouped date value.
    static QString DateLabel(const QString &Value, TDateInclude DateInclude);

    // Draws the points of Data's current page.
    void DrawChart();
    // Resets the chart and empties every series.
    void ClearSeries();
    // Empties the chart's series and makes its axes automatic.
    void ResetChart();
    // The chart's look from the definition and the data.
    void SetupChart();
    // "#,##0", or "#,##0." and a zero per decimal place of the sum field.
    QString GetValueFormat() const;
    // The theme of that index in Themes; the default theme for an index
    // outside the list.
    QString GetTheme(int Index) const;

protected:
    // The SQL of the counted value ("COUNT(*)", ...).
    virtual QString CountExpression() = 0;
    // The SQL of the summed field.
    virtual QString SumExpression(TDBField &SumField) = 0;
    // Called after the points are filled.
    virtual void AfterCompute() {}

private:
    TStatisticsDefinitionItem &Def() const;
    TStatisticsData &Points() const;
};
