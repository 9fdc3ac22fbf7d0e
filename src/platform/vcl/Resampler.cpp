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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// GCC on x86-64: loops built for AVX2 too, the processor's chosen at run time
// (not under ThreadSanitizer, whose runtime is not up yet when the loader
// makes that choice).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define VEK_AVX2_DISPATCH 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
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
    size_t pairOffset = 0;       // of its weights two by two in the table's pair array
};

struct ContributionTable
{
    std::vector<Contribution> items;  // one per target index
    std::vector<int32_t> weights;     // every item's weights, each item's summing to exactly 1 << kWeightBits
    // The same two by two, as pmaddwd reads a pair: the first weight in the
    // low 16 bits, the second in the high ones (an odd last one with 0).
    std::vector<int32_t> pairs;
};

int32_t PairWeights(int32_t w0, int32_t w1)
{
    return int32_t(uint32_t(uint16_t(w0)) | (uint32_t(uint16_t(w1)) << 16));
}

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
        c.pairOffset = table.pairs.size();
        const int32_t *q = &table.weights[c.offset];
        for (int k = 0; k < c.count; k += 2)
            table.pairs.push_back(PairWeights(q[k], k + 1 < c.count ? q[k + 1] : 0));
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

// The column pass's loops are built twice, for the base instruction set
// and for AVX2 (whose 32-bit multiplies and wider registers the compiler
// vectorises them with), and the processor's is chosen when the program
// loads; the row pass has an AVX2 form of its own, chosen the same way.
// Integer arithmetic: every form gives the same pixels.
#if defined(VEK_AVX2_DISPATCH)
#define VEK_PIXEL_LOOPS __attribute__((target_clones("avx2", "default")))
#else
#define VEK_PIXEL_LOOPS
#endif

// Pass 1: each source row read by some target row onto the target width
// (3 channels, kMidBits fraction bits). Where SSE2 is there, two source
// pixels are weighed at once, their channels side by side (pmaddwd: the
// same exact integer products and sums as channel by channel).
#if defined(__SSE2__)
inline __m128i WeighPair(__m128i pair, int32_t weights)
{
    // pair: the two pixels' bytes (blue, green, red, alpha each) in its low
    // 64 bits; widened to 16 bits and interleaved b0 b1 g0 g1 r0 r1 a0 a1.
    const __m128i wide = _mm_unpacklo_epi8(pair, _mm_setzero_si128());
    const __m128i lanes = _mm_unpacklo_epi16(wide, _mm_srli_si128(wide, 8));
    return _mm_madd_epi16(lanes, _mm_set1_epi32(weights));
}

// Adds the pixels from k on, two at a time (the last alone), to acc.
inline __m128i WeighRest(const QRgb *p, const int32_t *pw, int k, int count, __m128i acc)
{
    for (; k + 1 < count; k += 2)
        acc = _mm_add_epi32(acc, WeighPair(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + k)), pw[k / 2]));
    if (k < count)
        acc = _mm_add_epi32(acc, WeighPair(_mm_cvtsi32_si128(int32_t(p[k])), pw[k / 2]));
    return acc;
}

// One target pixel's sums (blue, green, red in acc's first lanes) rounded
// to kMidBits fraction bits, stored red, green, blue.
inline void StoreMid(__m128i acc, int32_t *out)
{
    constexpr int32_t midRound = 1 << (kWeightBits - kMidBits - 1);
    constexpr int shift = kWeightBits - kMidBits;
    out[0] = (_mm_cvtsi128_si32(_mm_srli_si128(acc, 8)) + midRound) >> shift;
    out[1] = (_mm_cvtsi128_si32(_mm_srli_si128(acc, 4)) + midRound) >> shift;
    out[2] = (_mm_cvtsi128_si32(acc) + midRound) >> shift;
}
#endif

// One source row onto the target width: each target pixel's 3 channels,
// the source pixels weighed two at a time (or one by one without SSE2).
void StretchRow(const QRgb *line, const ContributionTable &cols, int width, int32_t *out)
{
    for (int x = 0; x < width; ++x) {
        const Contribution &c = cols.items[static_cast<size_t>(x)];
        const QRgb *p = line + c.first;
#if defined(__SSE2__)
        StoreMid(WeighRest(p, &cols.pairs[c.pairOffset], 0, c.count, _mm_setzero_si128()), out + x * 3);
#else
        constexpr int32_t midRound = 1 << (kWeightBits - kMidBits - 1);
        constexpr int shift = kWeightBits - kMidBits;
        const int32_t *wk = &cols.weights[c.offset];
        int32_t r = 0, g = 0, b = 0;
        for (int k = 0; k < c.count; ++k) {
            r += wk[k] * int32_t(qRed(p[k]));
            g += wk[k] * int32_t(qGreen(p[k]));
            b += wk[k] * int32_t(qBlue(p[k]));
        }
        out[x * 3] = (r + midRound) >> shift;
        out[x * 3 + 1] = (g + midRound) >> shift;
        out[x * 3 + 2] = (b + midRound) >> shift;
#endif
    }
}

#if defined(VEK_AVX2_DISPATCH)
// The same with AVX2: four source pixels weighed at once, their bytes
// gathered channel by channel (b0 b1 b2 b3 g0 .. a3) so that one pair of
// pair weights serves every channel; the same integer products and sums,
// so the same values.
__attribute__((target("avx2"))) void StretchRowAvx2(const QRgb *line, const ContributionTable &cols, int width,
                                                    int32_t *out)
{
    const __m128i byChannel = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    for (int x = 0; x < width; ++x) {
        const Contribution &c = cols.items[static_cast<size_t>(x)];
        const QRgb *p = line + c.first;
        const int32_t *pw = &cols.pairs[c.pairOffset];
        __m256i quad = _mm256_setzero_si256();
        int k = 0;
        for (; k + 3 < c.count; k += 4) {
            // b0 b1 b2 b3 g0 g1 g2 g3 | r0 .. r3 a0 .. a3, as 16 bits each.
            const __m256i lanes = _mm256_cvtepu8_epi16(
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k)), byChannel));
            int64_t twoPairs;
            std::memcpy(&twoPairs, pw + k / 2, sizeof twoPairs);
            quad = _mm256_add_epi32(quad, _mm256_madd_epi16(lanes, _mm256_set1_epi64x(twoPairs)));
        }
        // quad: b01 b23 g01 g23 | r01 r23 a01 a23; summed pairwise into
        // b g r a, as the pair weighing below leaves them.
        const __m256i sums = _mm256_hadd_epi32(quad, quad);
        const __m128i acc = _mm_unpacklo_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        StoreMid(WeighRest(p, pw, k, c.count, acc), out + x * 3);
    }
}
#endif

void StretchRows(const QImage &src, const ContributionTable &cols, const std::vector<char> &needed, int width,
                 int32_t *mid)
{
#if defined(VEK_AVX2_DISPATCH)
    static const bool avx2 = __builtin_cpu_supports("avx2");
#endif
    const int sh = src.height();
    for (int y = 0; y < sh; ++y) {
        if (!needed[static_cast<size_t>(y)])
            continue;
        const auto *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        int32_t *out = mid + static_cast<size_t>(y) * width * 3;
#if defined(VEK_AVX2_DISPATCH)
        if (avx2) {
            StretchRowAvx2(line, cols, width, out);
            continue;
        }
#endif
        StretchRow(line, cols, width, out);
    }
}

// Pass 2: the columns onto the target height, eight values at a time in a
// vector the compiler maps to the instruction set of the clone (the same
// integer sums as one by one).
typedef int32_t EightLanes __attribute__((vector_size(32)));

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
        const int32_t *first = mid + static_cast<size_t>(c.first) * n;
        int32_t *a = acc.data();
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            EightLanes sum = {outRound, outRound, outRound, outRound, outRound, outRound, outRound, outRound};
            for (int k = 0; k < c.count; ++k) {
                EightLanes in;
                std::memcpy(&in, first + static_cast<size_t>(k) * n + i, sizeof in);
                sum += wk[k] * in;
            }
            std::memcpy(a + i, &sum, sizeof sum);
        }
        for (; i < n; ++i) {
            int32_t sum = outRound;
            for (int k = 0; k < c.count; ++k)
                sum += wk[k] * first[static_cast<size_t>(k) * n + i];
            a[i] = sum;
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

    // Left uninitialised: the row pass writes every row the column pass
    // reads (the rows marked needed), and no other row is read.
    const std::unique_ptr<int32_t[]> mid(new int32_t[static_cast<size_t>(sh) * width * 3]);
    std::vector<char> needed(static_cast<size_t>(sh), 0);
    for (const Contribution &c : rows.items)
        std::fill(needed.begin() + c.first, needed.begin() + c.first + c.count, 1);
    StretchRows(src, cols, needed, width, mid.get());

    QImage result(width, height, QImage::Format_RGB32);
    if (result.isNull())
        return QImage();  // allocation refused (absurd size)
    StretchColumns(mid.get(), rows, width, result);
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
