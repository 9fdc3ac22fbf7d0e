// The chart of the statistics window: five series (bars, horizontal bars,
// a line, a pie and a donut), each a list of labelled values, of which the
// active ones are drawn, with a value axis and a label axis, value marks, a
// legend, a title, a 3-D look and named colour themes. Drawn with QPainter
// into the widget or into a picture of the widget's size (ExportJPEG).
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <vector>

class QPainter;

enum TChartSeriesKind { cskBar, cskHorizBar, cskLine, cskPie, cskDonut };

struct TChartPoint {
    QString Label;
    double Value = 0;
    // The point's place on the label axis: 0 is the first place (left, or
    // for horizontal bars the bottom).
    double Position = 0;
    // Invalid: the palette's colour for the point's index.
    QColor Color;
};

class TChartSeries
{
public:
    explicit TChartSeries(TChartSeriesKind Kind) : Kind(Kind) {}

    // Appends a point at the next place.
    void Add(double Value, const QString &Label, const QColor &Color = QColor());
    // Appends a point at the place Position.
    void AddAt(double Position, double Value, const QString &Label, const QColor &Color = QColor());
    void Clear() { Points.clear(); }

    TChartSeriesKind Kind;
    bool Active = false;
    // The value of each point written beside it.
    bool MarksVisible = false;
    QColor MarksArrowColor = QColor(0x80, 0x80, 0x80);
    // "#,##0" or "#,##0." followed by the count of decimals.
    QString ValueFormat = QStringLiteral("#,##0");
    std::vector<TChartPoint> Points;
};

struct TChartAxis {
    // The value range follows the points; otherwise Minimum..Maximum.
    bool Automatic = true;
    double Minimum = 0;
    double Maximum = 0;
    // The smallest step between two value labels (0: any).
    double Increment = 0;
    bool LabelsVisible = true;
    // Labels of a value axis: the numbers in ValueFormat.
    bool ValueLabels = true;
    QString ValueFormat = QStringLiteral("#,##0");
    // Room in pixels before the first and after the last place.
    int MinimumOffset = 0;
    int MaximumOffset = 0;
    bool TicksVisible = true;
    int MinorTickCount = 3;
};

class TOrbChart : public QWidget
{
    Q_OBJECT
public:
    explicit TOrbChart(QWidget *parent = nullptr);

    // The series 1..5 in the order of TChartSeriesKind.
    TChartSeries &Series(int Index) { return FSeries.at(Index); }
    const TChartSeries &Series(int Index) const { return FSeries.at(Index); }
    static constexpr int kSeriesCount = 5;

    // Empties every series and makes both axes automatic.
    void Reset();

    // The axes: for horizontal bars the bottom axis carries the values and
    // the left axis the labels; for bars and lines the other way round.
    TChartAxis BottomAxis;
    TChartAxis LeftAxis;
    bool View3D = false;
    // Depth of the 3-D look in percent of the drawing.
    int Chart3DPercent = 15;
    bool LegendVisible = true;
    // Shown above the drawing when not empty.
    QString Title;
    // The label axis keeps room for this many places (0: the points').
    int MaxPointsPerPage = 0;

    // The built-in themes; the first is the default.
    static QStringList ThemeNames();
    // A theme by name (an unknown name gives the default) with its own
    // colours (Palette -1 or out of range) or the palette of that index.
    void ApplyTheme(const QString &Theme, int Palette = -1);
    const QString &Theme() const { return FTheme; }
    // The colour of the point with that index in the palette in force.
    QColor PaletteColor(int Index) const;

    // The drawing at Rect.
    void Render(QPainter &Painter, const QRect &Rect) const;
    // The drawing as a picture of the chart's size; a null picture for an
    // empty size or one above kMaxSide on either side.
    QImage ToImage() const;
    static constexpr int kMaxSide = 8192;
    // The picture as a JPEG; False when there is none.
    bool ExportJPEG(QByteArray &Jpeg) const;

    // A value in a format of ValueFormat's kind.
    static QString FormatValue(double Value, const QString &Format);

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    std::array<TChartSeries, kSeriesCount> FSeries;
    QString FTheme;
    QColor FBackground, FWall, FText, FGrid, FAxisLine;
    std::vector<QColor> FPalette;
};
