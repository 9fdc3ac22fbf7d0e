// Lanczos-3 resampling in two separable passes: rows first (into a float
// buffer of srcHeight x width), then columns (into the result). Each pass
// uses a table of contributions per target pixel: the first source index and
// the normalised weights of the consecutive source pixels it reads. Source
// positions outside the picture are clamped to its edge pixels, so a
// constant picture stays constant.
#include "platform/vcl/Resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>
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

struct Contribution
{
    int first = 0;               // first source index read
    std::vector<float> weights;  // one per consecutive source index, sum 1
};

std::vector<Contribution> BuildContributions(int srcLen, int dstLen)
{
    std::vector<Contribution> table(static_cast<size_t>(dstLen));
    const double scale = static_cast<double>(srcLen) / dstLen;
    const double filterScale = scale > 1.0 ? scale : 1.0;  // widen when shrinking
    const double support = kLanczosRadius * filterScale;

    for (int i = 0; i < dstLen; ++i) {
        const double center = (i + 0.5) * scale;  // in source pixel units
        const int lo = static_cast<int>(std::floor(center - support));
        const int hi = static_cast<int>(std::ceil(center + support));
        const int first = std::clamp(lo, 0, srcLen - 1);
        const int last = std::clamp(hi, 0, srcLen - 1);

        std::vector<double> w(static_cast<size_t>(last - first + 1), 0.0);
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
        Contribution &c = table[static_cast<size_t>(i)];
        c.first = first;
        c.weights.reserve(w.size());
        for (double v : w)
            c.weights.push_back(static_cast<float>(v / sum));
    }
    return table;
}

inline uchar ToByte(float v)
{
    // Lanczos lobes overshoot; clip to the channel's range.
    return static_cast<uchar>(std::clamp(std::lround(v), 0L, 255L));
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
    // colour values; the alpha byte is not used.
    const QImage src = source.convertToFormat(QImage::Format_ARGB32);
    const int sw = src.width();
    const int sh = src.height();

    const std::vector<Contribution> cols = BuildContributions(sw, width);
    const std::vector<Contribution> rows = BuildContributions(sh, height);

    // Pass 1: each source row onto the target width (3 channels, float).
    std::vector<float> mid(static_cast<size_t>(sh) * width * 3);
    for (int y = 0; y < sh; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        float *out = &mid[static_cast<size_t>(y) * width * 3];
        for (int x = 0; x < width; ++x) {
            const Contribution &c = cols[static_cast<size_t>(x)];
            float r = 0, g = 0, b = 0;
            for (size_t k = 0; k < c.weights.size(); ++k) {
                const QRgb p = line[c.first + static_cast<int>(k)];
                const float wk = c.weights[k];
                r += wk * qRed(p);
                g += wk * qGreen(p);
                b += wk * qBlue(p);
            }
            out[x * 3] = r;
            out[x * 3 + 1] = g;
            out[x * 3 + 2] = b;
        }
    }

    // Pass 2: the columns onto the target height.
    QImage result(width, height, QImage::Format_RGB32);
    if (result.isNull())
        return QImage();  // allocation refused (absurd size)
    std::vector<float> acc(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        const Contribution &c = rows[static_cast<size_t>(y)];
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (size_t k = 0; k < c.weights.size(); ++k) {
            const float wk = c.weights[k];
            const float *in = &mid[static_cast<size_t>(c.first + static_cast<int>(k)) * width * 3];
            for (int i = 0; i < width * 3; ++i)
                acc[static_cast<size_t>(i)] += wk * in[i];
        }
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(ToByte(acc[static_cast<size_t>(x) * 3]), ToByte(acc[static_cast<size_t>(x) * 3 + 1]),
                           ToByte(acc[static_cast<size_t>(x) * 3 + 2]));
    }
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
