// Lanczos-3 resampling in two separable passes in fixed point: rows first
// (into an integer buffer of srcHeight x width, only the rows the second
// pass reads), then columns (into the result). Each pass uses a table of
// contributions per target pixel: the first source index and the
// normalised weights (14 fraction bits, summing exactly to one) of the
// consecutive source pixels it reads. Source
// positions outside the picture are clamped to its edge pixels, so a
// constant picture stays constant.
#include "platform/vcl/Resampler.h"

#include <QMutex>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace {

constexpr double kLanczosRadius = 3.0;

int TruncToSide(long double value)
{
    // The fraction is cut off; a side that would vanish keeps one pixel.
    const int side = static_cast<int>(std::trunc(value));
    return std::max(side, 1);
}

double Lanczos3(double x)
{
    x = std::fabs(x);
    if (x < 1e-12)
        return 1.0;
    if (x >= kLanczosRadius)
        return 0.0;
    const double px = std::numbers::pi * x;
    return kLanczosRadius * std::sin(px) * std::sin(px / kLanczosRadius) / (px * px);
}

// Weights are fixed-point numbers with kWeightBits fraction bits; the row
// pass keeps kMidBits fraction bits of each channel for the column pass.
constexpr int kWeightBits = 14;
constexpr int kMidBits = 7;

struct Contribution
{
    int first = 0;               // first source index read
    int count = 0;               // consecutive source indexes read
    size_t offset = 0;           // of its weights in the table's weight array
};

struct ContributionTable
{
    std::vector<Contribution> items;  // one per target index
    std::vector<int32_t> weights;     // every item's weights, each item's summing to exactly 1 << kWeightBits
};

ContributionTable BuildContributions(int srcLen, int dstLen)
{
    ContributionTable table;
    table.items.resize(static_cast<size_t>(dstLen));
    const double scale = static_cast<double>(srcLen) / dstLen;
    const double filterScale = scale > 1.0 ? scale : 1.0;  // widen when shrinking
    const double support = kLanczosRadius * filterScale;

    std::vector<double> w;
    for (int i = 0; i < dstLen; ++i) {
        const double center = (i + 0.5) * scale;  // in source pixel units
        const int lo = static_cast<int>(std::floor(center - support));
        const int hi = static_cast<int>(std::ceil(center + support));
        const int first = std::clamp(lo, 0, srcLen - 1);
        const int last = std::clamp(hi, 0, srcLen - 1);

        w.assign(static_cast<size_t>(last - first + 1), 0.0);
        double sum = 0.0;
        for (int j = lo; j <= hi; ++j) {
            const double k = Lanczos3((j + 0.5 - center) / filterScale);
            if (k == 0.0)
                continue;
            w[static_cast<size_t>(std::clamp(j, 0, srcLen - 1) - first)] += k;
            sum += k;
        }
        if (sum == 0.0) {  // cannot happen with radius 3, kept as a guard
            w.assign(w.size(), 0.0);
            w[static_cast<size_t>(std::clamp(static_cast<int>(center), first, last) - first)] = 1.0;
            sum = 1.0;
        }
        Contribution &c = table.items[static_cast<size_t>(i)];
        c.first = first;
        c.count = static_cast<int>(w.size());
        c.offset = table.weights.size();
        // Rounded to fixed point; the rounding error goes to the largest
        // weight so that a constant picture stays exactly constant.
        int32_t total = 0;
        size_t largest = 0;
        for (size_t k = 0; k < w.size(); ++k) {
            const int32_t q = static_cast<int32_t>(std::lround(w[k] / sum * (1 << kWeightBits)));
            table.weights.push_back(q);
            total += q;
            if (std::fabs(w[k]) > std::fabs(w[largest]))
                largest = k;
        }
        table.weights[c.offset + largest] += (1 << kWeightBits) - total;
    }
    return table;
}

// The tables of the last few length pairs, shared by every thread: an
// import thumbnails picture after picture of the same sizes (covers,
// portraits), and building a table computes two sines per weight.
std::shared_ptr<const ContributionTable> Contributions(int srcLen, int dstLen)
{
    constexpr size_t kKept = 32;
    static QMutex lock;
    static std::map<std::pair<int, int>, std::shared_ptr<const ContributionTable>> kept;
    const std::pair<int, int> key(srcLen, dstLen);
    {
        QMutexLocker hold(&lock);
        const auto it = kept.find(key);
        if (it != kept.end())
            return it->second;
    }
    auto table = std::make_shared<const ContributionTable>(BuildContributions(srcLen, dstLen));
    QMutexLocker hold(&lock);
    if (kept.size() >= kKept)
        kept.clear();
    kept.emplace(key, table);
    return table;
}

inline uchar ToByte(int32_t v)
{
    // Lanczos lobes overshoot; clip to the channel's range.
    return static_cast<uchar>(std::clamp(v, 0, 255));
}

// The two passes' loops are built twice, for the base instruction set and
// for AVX2 (whose 32-bit multiplies and wider registers the compiler
// vectorises them with), and the processor's is chosen when the program
// loads. Integer arithmetic: both give the same pixels.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VEK_PIXEL_LOOPS __attribute__((target_clones("avx2", "default")))
#else
#define VEK_PIXEL_LOOPS
#endif

// Pass 1: each source row read by some target row onto the target width
// (3 channels, kMidBits fraction bits).
VEK_PIXEL_LOOPS void StretchRows(const QImage &src, const ContributionTable &cols, const std::vector<char> &needed,
                                 int width, int32_t *mid)
{
    constexpr int32_t midRound = 1 << (kWeightBits - kMidBits - 1);
    const int sh = src.height();
    for (int y = 0; y < sh; ++y) {
        if (!needed[static_cast<size_t>(y)])
            continue;
        const auto *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        int32_t *out = mid + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            const Contribution &c = cols.items[static_cast<size_t>(x)];
            const int32_t *wk = &cols.weights[c.offset];
            const QRgb *p = line + c.first;
            int32_t r = 0, g = 0, b = 0;
            for (int k = 0; k < c.count; ++k) {
                r += wk[k] * int32_t(qRed(p[k]));
                g += wk[k] * int32_t(qGreen(p[k]));
                b += wk[k] * int32_t(qBlue(p[k]));
            }
            out[x * 3] = (r + midRound) >> (kWeightBits - kMidBits);
            out[x * 3 + 1] = (g + midRound) >> (kWeightBits - kMidBits);
            out[x * 3 + 2] = (b + midRound) >> (kWeightBits - kMidBits);
        }
    }
}

// Pass 2: the columns onto the target height.
VEK_PIXEL_LOOPS void StretchColumns(const int32_t *mid, const ContributionTable &rows, int width, QImage &result)
{
    constexpr int outBits = kWeightBits + kMidBits;
    constexpr int32_t outRound = 1 << (outBits - 1);
    std::vector<int32_t> acc(static_cast<size_t>(width) * 3);
    const int n = width * 3;
    const int height = result.height();
    for (int y = 0; y < height; ++y) {
        const Contribution &c = rows.items[static_cast<size_t>(y)];
        const int32_t *wk = &rows.weights[c.offset];
        std::fill(acc.begin(), acc.end(), outRound);
        int32_t *a = acc.data();
        for (int k = 0; k < c.count; ++k) {
            const int32_t w = wk[k];
            const int32_t *in = mid + static_cast<size_t>(c.first + k) * width * 3;
            for (int i = 0; i < n; ++i)
                a[i] += w * in[i];
        }
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(ToByte(a[x * 3] >> outBits), ToByte(a[x * 3 + 1] >> outBits), ToByte(a[x * 3 + 2] >> outBits));
    }
}

} // namespace

QSize FitPictureSize(int srcWidth, int srcHeight, int width, int height, bool keepAspectRatio)
{
    if (!keepAspectRatio || srcWidth < 1 || srcHeight < 1)
        return QSize(width, height);

    using ld = long double;
    int w, h;
    if (srcHeight < srcWidth) {
        w = width;
        h = TruncToSide(ld(srcHeight) / ld(srcWidth) * ld(width));
        if (h > height) {
            w = TruncToSide((ld(1) - ld(h - height) / ld(h)) * ld(width));
            h = height;
        }
    } else {
        h = height;
        w = TruncToSide(ld(srcWidth) / ld(srcHeight) * ld(height));
        if (w > width) {
            h = TruncToSide((ld(1) - ld(w - width) / ld(w)) * ld(height));
            w = width;
        }
    }
    return QSize(w, h);
}

QImage LanczosStretch(const QImage &source, int width, int height)
{
    if (source.isNull() || width < 1 || height < 1)
        return QImage();

    // Non-premultiplied 32-bit: every decoded format arrives with its true
    // colour values; the alpha byte is not used (RGB32 has the same layout).
    const QImage src = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_ARGB32);
    const int sw = src.width();
    const int sh = src.height();

    const std::shared_ptr<const ContributionTable> colTable = Contributions(sw, width);
    const std::shared_ptr<const ContributionTable> rowTable = Contributions(sh, height);
    const ContributionTable &cols = *colTable;
    const ContributionTable &rows = *rowTable;

    std::vector<int32_t> mid(static_cast<size_t>(sh) * width * 3);
    std::vector<char> needed(static_cast<size_t>(sh), 0);
    for (const Contribution &c : rows.items)
        std::fill(needed.begin() + c.first, needed.begin() + c.first + c.count, 1);
    StretchRows(src, cols, needed, width, mid.data());

    QImage result(width, height, QImage::Format_RGB32);
    if (result.isNull())
        return QImage();  // allocation refused (absurd size)
    StretchColumns(mid.data(), rows, width, result);
    return result;
}

void ResizeBitmapImage(QImage &bitmap, int width, int height, bool keepAspectRatio, bool enlarge)
{
    if (bitmap.isNull() || bitmap.width() == 0)
        return;
    if (!enlarge && bitmap.width() < width && bitmap.height() < height)
        return;
    const QSize target = FitPictureSize(bitmap.width(), bitmap.height(), width, height, keepAspectRatio);
    QImage resized = LanczosStretch(bitmap, target.width(), target.height());
    if (!resized.isNull())
        bitmap = std::move(resized);
}
