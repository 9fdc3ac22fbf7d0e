#include "browse/statistics/OrbChart.h"

#include "core/OrbAppServices.h"
#include "platform/vcl/PictureCodec.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

struct ThemeDef {
    const char *Name;
    QRgb Background, Wall, Text, Grid, AxisLine;
    int Palette;
};

// The first theme is the default.
const ThemeDef kThemes[] = {
    {"Opera", 0xFFFFFF, 0xFFFFFF, 0x202020, 0xDCDCDC, 0x808080, 1},
    {"Classic", 0xF0F0F0, 0xFFFFFF, 0x000000, 0xC0C0C0, 0x000000, 0},
    {"Dark", 0x2B2B2B, 0x363636, 0xE6E6E6, 0x505050, 0xA0A0A0, 2},
};

struct PaletteDef {
    const char *Name;
    std::vector<QRgb> Colors;
};

const std::vector<PaletteDef> &Palettes()
{
    static const std::vector<PaletteDef> palettes = {
        {"Classic", {0xE02020, 0x20A020, 0xF0D000, 0x2040E0, 0xE020E0, 0x20C0C0, 0x800000, 0x008000, 0x808000,
                     0x000080}},
        {"Opera", {0x3A6EA5, 0xE0823D, 0x5FA55A, 0xC8504B, 0x8E6BB8, 0xD4B43C, 0x4BA3B5, 0xA0665A, 0xD97BB1,
                   0x7F7F7F}},
        {"Pastel", {0x8DB3E2, 0xF5B183, 0xA9D18E, 0xF4A6A6, 0xC5B0D5, 0xFFE699, 0x9DD9E6, 0xD9B8A6}},
        {"Grayscale", {0x303030, 0x686868, 0x989898, 0xB8B8B8, 0x505050, 0x808080, 0xA8A8A8, 0xC8C8C8}},
    };
    return palettes;
}

double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

// Pixels beyond a text's measured width, so that eliding never cuts a
// text that fits.
constexpr int kSlack = 2;

// A step of 1, 2 or 5 times a power of ten, at least Raw.
double NiceStep(double raw)
{
    if (!(raw > 0) || !std::isfinite(raw))
        return 1;
    const double e = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / e;
    const double nf = f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10;
    return nf * e;
}

// The values of the labels of a value axis from lo to hi: at most
// maxCount of them, Increment apart at least.
std::vector<double> Ticks(double lo, double hi, double increment, int maxCount)
{
    std::vector<double> ticks;
    double step = NiceStep((hi - lo) / std::max(maxCount, 1));
    if (increment > 0 && step < increment)
        step = increment;
    double v = std::ceil(lo / step - 1e-9) * step;
    for (int i = 0; i < 1000 && v <= hi + step * 1e-9; ++i, v += step)
        ticks.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    return ticks;
}

// The drawing state shared by the parts of one rendering.
struct Canvas {
    QPainter &P;
    QFont Font;
    QFont Bold;
    QFontMetrics FM;
    int Gap;

    Canvas(QPainter &p, const QFont &font)
        : P(p), Font(font), Bold(font), FM(font), Gap(std::max(2, QFontMetrics(font).height() / 4))
    {
        Bold.setBold(true);
    }

    int TextWidth(const QString &s) const { return FM.horizontalAdvance(s); }
};

// A value mark: the text in a box with a line from the point.
struct MarkBoxes {
    std::vector<QRectF> Drawn;
    bool Overlaps(const QRectF &r) const
    {
        return std::any_of(Drawn.begin(), Drawn.end(), [&](const QRectF &d) { return d.intersects(r); });
    }
};

void DrawMark(Canvas &c, MarkBoxes &boxes, const QPointF &from, const QPointF &to, const QRectF &box,
              const QString &text, const QColor &arrow, const QColor &fill, const QColor &textColor,
              const QRectF &bounds)
{
    if (boxes.Overlaps(box) || !bounds.contains(box))
        return;
    boxes.Drawn.push_back(box);
    c.P.setPen(QPen(arrow, 1));
    c.P.drawLine(from, to);
    c.P.setBrush(fill);
    c.P.drawRect(box);
    c.P.setPen(textColor);
    c.P.drawText(box, Qt::AlignCenter, text);
}

// A bar with its 3-D top and side when Depth > 0.
void DrawBar(QPainter &p, const QRectF &r, const QColor &color, double depth)
{
    if (depth > 0) {
        const QPointF d(depth, -depth);
        p.setPen(Qt::NoPen);
        p.setBrush(color.lighter(125));
        p.drawPolygon(QPolygonF({r.topLeft(), r.topLeft() + d, r.topRight() + d, r.topRight()}));
        p.setBrush(color.darker(140));
        p.drawPolygon(QPolygonF({r.topRight(), r.topRight() + d, r.bottomRight() + d, r.bottomRight()}));
    }
    p.setBrush(color);
    p.setPen(r.width() >= 4 && r.height() >= 4 ? QPen(color.darker(130), 1) : QPen(Qt::NoPen));
    p.drawRect(r);
}

}  // namespace

// ---------------------------------------------------------------- series

void TChartSeries::Add(double Value, const QString &Label, const QColor &Color)
{
    AddAt(static_cast<double>(Points.size()), Value, Label, Color);
}

void TChartSeries::AddAt(double Position, double Value, const QString &Label, const QColor &Color)
{
    Points.push_back({Label, Value, Position, Color});
}

// ---------------------------------------------------------------- chart

TOrbChart::TOrbChart(QWidget *parent)
    : QWidget(parent), FSeries{TChartSeries(cskBar), TChartSeries(cskHorizBar), TChartSeries(cskLine),
                               TChartSeries(cskPie), TChartSeries(cskDonut)}
{
    setObjectName(QStringLiteral("teeChart"));
    ApplyTheme(QString());
}

void TOrbChart::Reset()
{
    for (TChartSeries &s : FSeries)
        s.Clear();
    BottomAxis.Automatic = true;
    LeftAxis.Automatic = true;
}

QStringList TOrbChart::ThemeNames()
{
    QStringList names;
    for (const ThemeDef &t : kThemes)
        names << QString::fromLatin1(t.Name);
    return names;
}

void TOrbChart::ApplyTheme(const QString &Theme, int Palette)
{
    const ThemeDef *theme = &kThemes[0];
    for (const ThemeDef &t : kThemes)
        if (Theme.compare(QLatin1String(t.Name), Qt::CaseInsensitive) == 0)
            theme = &t;
    FTheme = QString::fromLatin1(theme->Name);
    FBackground = QColor(theme->Background);
    FWall = QColor(theme->Wall);
    FText = QColor(theme->Text);
    FGrid = QColor(theme->Grid);
    FAxisLine = QColor(theme->AxisLine);
    const auto &palettes = Palettes();
    const int index = Palette >= 0 && Palette < static_cast<int>(palettes.size()) ? Palette : theme->Palette;
    FPalette.clear();
    for (QRgb rgb : palettes.at(index).Colors)
        FPalette.emplace_back(rgb);
    update();
}

QColor TOrbChart::PaletteColor(int Index) const
{
    return FPalette.at(static_cast<size_t>(std::abs(Index)) % FPalette.size());
}

QString TOrbChart::FormatValue(double Value, const QString &Format)
{
    const qsizetype point = Format.indexOf(QLatin1Char('.'));
    const int decimals = point < 0 ? 0 : static_cast<int>(Format.mid(point + 1).count(QLatin1Char('0')));
    return orbapp::FormatNumber(Finite(Value), Format.contains(QLatin1Char(',')), 1, decimals);
}

QImage TOrbChart::ToImage() const
{
    const QSize s = size();
    if (s.width() < 1 || s.height() < 1 || s.width() > kMaxSide || s.height() > kMaxSide)
        return QImage();
    QImage image(s, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    QPainter p(&image);
    Render(p, image.rect());
    return image;
}

bool TOrbChart::ExportJPEG(QByteArray &Jpeg) const
{
    const QImage image = ToImage();
    return !image.isNull() && EncodePicture(image, "jpeg", Jpeg);
}

void TOrbChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Render(p, rect());
}

namespace {

// Everything one rendering needs from the chart.
struct Drawing {
    const TOrbChart &Chart;
    const TChartSeries &Series;
    Canvas &C;
    QColor Background, Wall, Text, Grid, AxisLine;
    bool View3D;
    int Percent;
    int MaxPoints;

    QColor ColorOf(size_t i) const
    {
        const QColor &c = Series.Points[i].Color;
        return c.isValid() ? c : Chart.PaletteColor(static_cast<int>(i));
    }
    QString Mark(size_t i) const { return TOrbChart::FormatValue(Series.Points[i].Value, Series.ValueFormat); }
    QSizeF MarkSize(const QString &text) const
    {
        return QSizeF(C.TextWidth(text) + 2 * C.Gap, C.FM.height() + 2);
    }
    double Arrow() const { return std::max(3, C.FM.height() / 3); }

    void Legend(QRect &area) const;
    void AxisChart(const QRect &area) const;
    void PieChart(const QRect &area) const;
};

void Drawing::Legend(QRect &area) const
{
    const auto &points = Series.Points;
    if (points.empty())
        return;
    const int swatch = std::max(4, C.FM.height() * 2 / 3);
    const int lineH = C.FM.height() + 1;
    int textW = 0;
    for (const TChartPoint &pt : points)
        textW = std::max(textW, C.TextWidth(pt.Label));
    const int maxW = area.width() * 2 / 5;
    const int minW = swatch + 3 * C.Gap + C.TextWidth(QStringLiteral("Mm"));
    const int width = std::min(swatch + 3 * C.Gap + textW + kSlack, maxW);
    const int rows = (area.height() - 2 * C.Gap) / lineH;
    if (width < minW || rows < 1)
        return;
    const int count = static_cast<int>(points.size());
    const int shown = count <= rows ? count : rows - 1;
    const int height = (shown + (count > shown ? 1 : 0)) * lineH + 2 * C.Gap;
    const QRect box(area.right() - width + 1, area.top() + (area.height() - height) / 2, width, height);
    C.P.setPen(QPen(AxisLine, 1));
    C.P.setBrush(Wall);
    C.P.drawRect(box.adjusted(0, 0, -1, -1));
    const int textX = box.left() + 2 * C.Gap + swatch;
    const int textWidth = box.right() - C.Gap - textX;
    for (int i = 0; i < shown; ++i) {
        const int y = box.top() + C.Gap + i * lineH;
        C.P.setPen(QPen(ColorOf(i).darker(130), 1));
        C.P.setBrush(ColorOf(i));
        C.P.drawRect(QRect(box.left() + C.Gap, y + (lineH - swatch) / 2, swatch, swatch));
        C.P.setPen(Text);
        C.P.drawText(QRect(textX, y, textWidth, lineH), Qt::AlignLeft | Qt::AlignVCenter,
                     C.FM.elidedText(points[i].Label, Qt::ElideRight, textWidth));
    }
    if (shown < count) {
        C.P.setPen(Text);
        C.P.drawText(QRect(textX, box.top() + C.Gap + shown * lineH, textWidth, lineH),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("\u2026"));
    }
    area.setRight(box.left() - 2 * C.Gap);
}

void Drawing::AxisChart(const QRect &area) const
{
    const bool horizontal = Series.Kind == cskHorizBar;
    const TChartAxis &valueAxis = horizontal ? Chart.BottomAxis : Chart.LeftAxis;
    const TChartAxis &labelAxis = horizontal ? Chart.LeftAxis : Chart.BottomAxis;
    const auto &points = Series.Points;

    // Value range and places.
    double lo = 0, hi = 0;
    if (valueAxis.Automatic) {
        for (const TChartPoint &pt : points) {
            lo = std::min(lo, Finite(pt.Value));
            hi = std::max(hi, Finite(pt.Value));
        }
        hi += (hi - lo) * 0.05;
    } else {
        lo = Finite(valueAxis.Minimum);
        hi = Finite(valueAxis.Maximum);
    }
    if (!(hi > lo))
        hi = lo + 1;
    double lastPlace = -1;
    for (const TChartPoint &pt : points)
        lastPlace = std::max(lastPlace, Finite(pt.Position));
    const int places = static_cast<int>(std::min(100000.0, std::max({lastPlace + 1, double(Chart.MaxPointsPerPage), 1.0})));
    std::vector<QString> labels(places);
    for (const TChartPoint &pt : points) {
        const double place = std::round(Finite(pt.Position));
        if (place >= 0 && place < places)
            labels[static_cast<size_t>(place)] = pt.Label;
    }
    int labelW = 0;
    for (const QString &l : labels)
        labelW = std::max(labelW, C.TextWidth(l));

    const int fh = C.FM.height();
    const double depth =
        View3D ? std::max(2.0, std::round(std::min(area.width(), area.height()) * Percent / 200.0)) : 0.0;
    const double arrow = Arrow();
    const QSizeF markMax = Series.MarksVisible ? MarkSize(TOrbChart::FormatValue(hi, Series.ValueFormat))
                                               : QSizeF(0, 0);
    auto tickLabel = [&](double v) { return TOrbChart::FormatValue(v, valueAxis.ValueFormat); };
    auto tickWidth = [&](const std::vector<double> &ticks) {
        int w = 0;
        for (double t : ticks)
            w = std::max(w, C.TextWidth(tickLabel(t)));
        return w;
    };

    QRectF plot = area;
    bool rotated = false;
    std::vector<double> ticks;
    if (!horizontal) {
        ticks = Ticks(lo, hi, valueAxis.Increment, std::max(1, area.height() / (fh * 2)));
        const int valueW = valueAxis.LabelsVisible ? tickWidth(ticks) + C.Gap : 0;
        plot.setLeft(plot.left() + valueW + (valueAxis.TicksVisible ? 4 : 0));
        plot.setTop(plot.top() + std::max<double>(fh / 2.0, markMax.height() + arrow) + depth);
        plot.setRight(plot.right() - depth - 2);
        if (labelAxis.LabelsVisible) {
            const double slot = plot.width() / places;
            rotated = labelW + 4 > slot;
            const double labelH = rotated ? std::min<double>(labelW + kSlack, area.height() * 0.4) : fh;
            plot.setBottom(plot.bottom() - labelH - C.Gap);
        } else {
            plot.setBottom(plot.bottom() - fh / 2.0);
        }
        ticks = Ticks(lo, hi, valueAxis.Increment, std::max(1, int(plot.height() / (fh * 1.5))));
    } else {
        const int labelsW =
            labelAxis.LabelsVisible ? std::min(labelW + kSlack, int(area.width() * 0.35)) + C.Gap : 0;
        plot.setLeft(plot.left() + labelsW + (labelAxis.TicksVisible ? 4 : 0));
        plot.setTop(plot.top() + depth + fh / 2.0);
        plot.setBottom(plot.bottom() - (valueAxis.LabelsVisible ? fh + C.Gap : fh / 2.0));
        const double lastHalf = C.TextWidth(tickLabel(hi)) / 2.0;
        plot.setRight(plot.right() - depth - std::max(lastHalf, markMax.width() + arrow));
        const int each = std::max(C.TextWidth(tickLabel(hi)), C.TextWidth(tickLabel(lo))) + fh;
        ticks = Ticks(lo, hi, valueAxis.Increment, std::max(1, int(plot.width() / each)));
    }
    if (plot.width() < 2 || plot.height() < 2)
        return;

    // The places lie within the label axis's offsets.
    const double from = horizontal ? plot.bottom() - labelAxis.MinimumOffset : plot.left() + labelAxis.MinimumOffset;
    const double to = horizontal ? plot.top() + labelAxis.MaximumOffset : plot.right() - labelAxis.MaximumOffset;
    const double slot = (to - from) / places;
    auto placeCentre = [&](double place) { return from + (place + 0.5) * slot; };
    const double vFrom = horizontal ? plot.left() + valueAxis.MinimumOffset : plot.bottom() - valueAxis.MinimumOffset;
    const double vTo = horizontal ? plot.right() - valueAxis.MaximumOffset : plot.top() + valueAxis.MaximumOffset;
    auto valuePos = [&](double v) { return vFrom + (std::clamp(Finite(v), lo, hi) - lo) / (hi - lo) * (vTo - vFrom); };
    const QPointF back(depth, -depth);

    // Walls, grid and axes.
    C.P.setPen(Qt::NoPen);
    C.P.setBrush(Wall);
    C.P.drawRect(plot.translated(back));
    if (depth > 0) {
        C.P.setBrush(Wall.darker(108));
        C.P.drawPolygon(QPolygonF({plot.bottomLeft(), plot.bottomRight(), plot.bottomRight() + back,
                                   plot.bottomLeft() + back}));
        C.P.drawPolygon(QPolygonF({plot.bottomLeft(), plot.topLeft(), plot.topLeft() + back,
                                   plot.bottomLeft() + back}));
    }
    C.P.setPen(QPen(Grid, 1));
    for (double t : ticks) {
        const double p = valuePos(t);
        if (horizontal)
            C.P.drawLine(QPointF(p, plot.bottom()) + back, QPointF(p, plot.top()) + back);
        else
            C.P.drawLine(QPointF(plot.left(), p) + back, QPointF(plot.right(), p) + back);
    }
    C.P.setPen(QPen(AxisLine, 1));
    C.P.drawLine(plot.bottomLeft(), plot.bottomRight());
    C.P.drawLine(plot.bottomLeft(), plot.topLeft());

    // Value labels.
    C.P.setPen(Text);
    if (valueAxis.LabelsVisible)
        for (double t : ticks) {
            const double p = valuePos(t);
            const QString s = tickLabel(t);
            if (horizontal) {
                const double w = C.TextWidth(s);
                C.P.drawText(QRectF(p - w / 2 - 1, plot.bottom() + C.Gap, w + 2, fh), Qt::AlignCenter, s);
                if (valueAxis.TicksVisible)
                    C.P.drawLine(QPointF(p, plot.bottom()), QPointF(p, plot.bottom() + 3));
            } else {
                C.P.drawText(QRectF(area.left(), p - fh / 2.0, plot.left() - area.left() - C.Gap -
                                                                    (valueAxis.TicksVisible ? 4 : 0), fh),
                             Qt::AlignRight | Qt::AlignVCenter, s);
                if (valueAxis.TicksVisible)
                    C.P.drawLine(QPointF(plot.left() - 3, p), QPointF(plot.left(), p));
            }
        }

    // Labels of the places, thinned out where they would overlap.
    if (labelAxis.LabelsVisible) {
        const double needed = (horizontal || rotated) ? fh : labelW + 4;
        const int step = std::max(1, int(std::ceil(needed / std::max(std::fabs(slot), 0.01))));
        for (int i = 0; i < places; i += step) {
            const QString &l = labels[static_cast<size_t>(i)];
            if (l.isEmpty())
                continue;
            const double c = placeCentre(i);
            if (horizontal) {
                const double w = plot.left() - area.left() - C.Gap - (labelAxis.TicksVisible ? 4 : 0);
                C.P.drawText(QRectF(area.left(), c - fh / 2.0, w, fh), Qt::AlignRight | Qt::AlignVCenter,
                             C.FM.elidedText(l, Qt::ElideRight, int(w)));
            } else if (rotated) {
                const double h = area.bottom() - plot.bottom() - C.Gap;
                C.P.save();
                C.P.translate(c, plot.bottom() + C.Gap);
                C.P.rotate(-90);
                C.P.drawText(QRectF(-h, -fh / 2.0, h, fh), Qt::AlignRight | Qt::AlignVCenter,
                             C.FM.elidedText(l, Qt::ElideRight, int(h)));
                C.P.restore();
            } else {
                C.P.drawText(QRectF(c - slot / 2, plot.bottom() + C.Gap, slot, fh), Qt::AlignCenter, l);
            }
        }
    }

    // The points.
    const double base = valuePos(std::clamp(0.0, lo, hi));
    std::vector<QPointF> tops(points.size());
    C.P.save();
    C.P.setClipRect(QRectF(plot.left(), area.top(), area.right() - plot.left() + 1, plot.bottom() - area.top() + 1));
    if (Series.Kind == cskLine) {
        for (size_t i = 0; i < points.size(); ++i)
            tops[i] = QPointF(placeCentre(points[i].Position), valuePos(points[i].Value));
        const QColor line = Chart.PaletteColor(0);
        if (depth > 0) {
            C.P.setPen(Qt::NoPen);
            C.P.setBrush(line.darker(140));
            for (size_t i = 1; i < tops.size(); ++i)
                C.P.drawPolygon(QPolygonF({tops[i - 1], tops[i], tops[i] + back, tops[i - 1] + back}));
        }
        C.P.setPen(QPen(line, std::max(2, fh / 6)));
        C.P.drawPolyline(tops.data(), static_cast<int>(tops.size()));
        const double r = std::clamp(slot * 0.25, 1.5, fh / 4.0);
        for (size_t i = 0; i < tops.size(); ++i) {
            C.P.setPen(QPen(ColorOf(i).darker(140), 1));
            C.P.setBrush(ColorOf(i));
            C.P.drawEllipse(tops[i], r, r);
        }
    } else {
        const double thickness = std::max(1.0, std::fabs(slot) * 0.7);
        for (size_t i = 0; i < points.size(); ++i) {
            const double c = placeCentre(points[i].Position);
            const double end = valuePos(points[i].Value);
            QRectF bar = horizontal ? QRectF(QPointF(std::min(base, end), c - thickness / 2),
                                             QPointF(std::max(base, end), c + thickness / 2))
                                    : QRectF(QPointF(c - thickness / 2, std::min(base, end)),
                                             QPointF(c + thickness / 2, std::max(base, end)));
            DrawBar(C.P, bar, ColorOf(i), std::min(depth, thickness));
            tops[i] = horizontal ? QPointF(end, c) : QPointF(c, end);
        }
    }
    C.P.restore();

    // Value marks, each in its own room.
    if (Series.MarksVisible) {
        MarkBoxes boxes;
        for (size_t i = 0; i < points.size(); ++i) {
            const QString text = Mark(i);
            const QSizeF s = MarkSize(text);
            const QPointF from = tops[i] + (Series.Kind == cskLine ? QPointF() : back / 2);
            const QPointF to = horizontal ? from + QPointF(arrow, 0) : from - QPointF(0, arrow);
            const QRectF box = horizontal ? QRectF(QPointF(to.x(), to.y() - s.height() / 2), s)
                                          : QRectF(QPointF(to.x() - s.width() / 2, to.y() - s.height()), s);
            DrawMark(C, boxes, from, to, box, text, Series.MarksArrowColor, Wall, Text, QRectF(area));
        }
    }
}

void Drawing::PieChart(const QRect &area) const
{
    const auto &points = Series.Points;
    double total = 0;
    for (const TChartPoint &pt : points)
        if (Finite(pt.Value) > 0)
            total += pt.Value;
    if (!(total > 0))
        return;
    const double arrow = Arrow();
    double padW = 0, padH = 0;
    if (Series.MarksVisible) {
        for (size_t i = 0; i < points.size(); ++i)
            padW = std::max(padW, MarkSize(Mark(i)).width());
        padW += arrow + 2;
        padH = C.FM.height() + arrow + 4;
    }
    const double squash = View3D ? 0.6 : 1.0;
    double rx = std::min((area.width() - 2 * padW) / 2, (area.height() - 2 * padH) / 2 / squash);
    if (rx < 4)
        return;
    double ry = rx * squash;
    const double depth = View3D ? std::max(2.0, std::round(rx * Percent / 100.0)) : 0.0;
    if (depth > 0) {
        // Room for the side below the pie.
        ry = std::min(ry, (area.height() - 2 * padH - depth) / 2);
        rx = ry / squash;
    }
    const QPointF centre(area.left() + area.width() / 2.0, area.top() + (area.height() - depth) / 2.0);
    const QRectF oval(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry);

    // Slices run clockwise from twelve o'clock.
    struct Slice {
        size_t Index;
        double Start, Span;
    };
    std::vector<Slice> slices;
    double angle = 90;
    for (size_t i = 0; i < points.size(); ++i) {
        const double v = Finite(points[i].Value);
        if (v <= 0)
            continue;
        const double span = -v / total * 360.0;
        slices.push_back({i, angle, span});
        angle += span;
    }
    auto draw = [&](const QRectF &r, bool side) {
        for (const Slice &s : slices) {
            const QColor c = ColorOf(s.Index);
            C.P.setBrush(side ? c.darker(150) : c);
            C.P.setPen(side ? QPen(Qt::NoPen) : QPen(Background, 1));
            if (std::fabs(s.Span) >= 359.999)
                C.P.drawEllipse(r);
            else
                C.P.drawPie(r, int(std::lround(s.Start * 16)), int(std::lround(s.Span * 16)));
        }
    };
    // The side: layers from the bottom up, at most 48 of them.
    const double layer = std::max(1.0, depth / 48);
    for (double k = depth; k > 0; k -= layer)
        draw(oval.translated(0, k), true);
    draw(oval, false);
    if (Series.Kind == cskDonut) {
        C.P.setPen(Qt::NoPen);
        C.P.setBrush(Background);
        C.P.drawEllipse(centre, rx / 2, ry / 2);
    }

    if (Series.MarksVisible) {
        MarkBoxes boxes;
        for (const Slice &s : slices) {
            const double mid = (s.Start + s.Span / 2) * M_PI / 180.0;
            const double cx = std::cos(mid), cy = -std::sin(mid);
            const QPointF from(centre.x() + rx * cx, centre.y() + ry * cy);
            const QPointF to(centre.x() + (rx + arrow) * cx, centre.y() + (ry + arrow) * cy);
            const QString text = Mark(s.Index);
            const QSizeF size = MarkSize(text);
            const QPointF corner(cx >= 0 ? to.x() : to.x() - size.width(),
                                 cy >= 0 ? to.y() : to.y() - size.height());
            DrawMark(C, boxes, from, to, QRectF(corner, size), text, Series.MarksArrowColor, Wall, Text,
                     QRectF(area));
        }
    }
}

}  // namespace

void TOrbChart::Render(QPainter &Painter, const QRect &Rect) const
{
    Painter.save();
    Painter.setClipRect(Rect);
    Painter.fillRect(Rect, FBackground);
    Painter.setRenderHint(QPainter::Antialiasing, true);
    Painter.setRenderHint(QPainter::TextAntialiasing, true);
    QFont f = font();
    f.setPixelSize(std::clamp(std::min(Rect.width(), 2 * Rect.height()) / 36, 8, 18));
    Painter.setFont(f);
    Canvas c(Painter, f);

    QRect area = Rect.adjusted(c.Gap + 1, c.Gap + 1, -c.Gap - 1, -c.Gap - 1);
    if (!Title.isEmpty()) {
        const QFontMetrics bold(c.Bold);
        Painter.setFont(c.Bold);
        Painter.setPen(FText);
        Painter.drawText(QRect(area.left(), area.top(), area.width(), bold.height()), Qt::AlignCenter,
                         bold.elidedText(Title, Qt::ElideRight, area.width()));
        Painter.setFont(f);
        area.setTop(area.top() + bold.height() + c.Gap);
    }
    const auto active = std::find_if(FSeries.begin(), FSeries.end(), [](const TChartSeries &s) { return s.Active; });
    if (active != FSeries.end() && area.width() > 4 && area.height() > 4) {
        const Drawing d{*this, *active, c, FBackground, FWall, FText, FGrid, FAxisLine,
                        View3D, std::clamp(Chart3DPercent, 0, 100), MaxPointsPerPage};
        if (LegendVisible)
            d.Legend(area);
        if (active->Kind == cskPie || active->Kind == cskDonut)
            d.PieChart(area);
        else
            d.AxisChart(area);
    }
    Painter.restore();
}
