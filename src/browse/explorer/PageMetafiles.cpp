#include "browse/explorer/PageMetafiles.h"

#include "core/OrbConfigProcs.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <deque>

namespace {

constexpr qsizetype kRememberedFailures = 4096;

// The metafiles that failed for themselves, by the hash of their bytes,
// oldest first.
struct TFailedMetafiles {
    QSet<QByteArray> Hashes;
    std::deque<QByteArray> Order;

    void Add(const QByteArray &hash)
    {
        if (Hashes.contains(hash))
            return;
        if (qsizetype(Order.size()) >= kRememberedFailures) {
            Hashes.remove(Order.front());
            Order.pop_front();
        }
        Hashes.insert(hash);
        Order.push_back(hash);
    }
};

TFailedMetafiles &Failed()
{
    static TFailedMetafiles failed;
    return failed;
}

}  // namespace

TPageMetafiles::TPageMetafiles(TDraw Draw, const TMetafileLimits &Limits, int PageBudgetMs)
    : FDraw(Draw ? std::move(Draw)
                 : TDraw([](QByteArray &stream, const TMetafileLimits &limits, TMetafileFailure *failure) {
                       return MetafileToJPEG(stream, limits, failure);
                   })),
      FLimits(Limits),
      FBudgetMs(PageBudgetMs)
{
}

bool TPageMetafiles::ToJPEG(QByteArray &Stream, int Page)
{
    if (Page != FPage) {
        FPage = Page;
        FSpentMs = 0;
    }
    const qint64 left = FBudgetMs - FSpentMs;
    if (left <= 0)
        return false;
    const QByteArray hash = QCryptographicHash::hash(Stream, QCryptographicHash::Sha256);
    if (Failed().Hashes.contains(hash))
        return false;
    TMetafileLimits limits = FLimits;
    limits.TimeMs = int(std::min<qint64>(limits.TimeMs, left));
    TMetafileFailure failure = TMetafileFailure::None;
    QElapsedTimer timer;
    timer.start();
    const bool drawn = FDraw(Stream, limits, &failure);
    FSpentMs += timer.elapsed();
    if (!drawn && (failure == TMetafileFailure::Refused ||
                   (failure == TMetafileFailure::OutOfTime && limits.TimeMs == FLimits.TimeMs)))
        Failed().Add(hash);
    return drawn;
}
