#include "importers/PictureWork.h"

#include "controls/VekImageModel.h"
#include "importers/ImportRows.h"
#include "importers/shared/ImportRoutines.h"
#include "platform/ole/Exception.h"

#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

// A quick fingerprint of picture bytes for finding their work: their size
// and their first and last bytes (the bytes themselves are compared when
// the fingerprints agree). Hashing whole pictures twice each cost the
// import's thread more than the rest of the picture bookkeeping.
size_t Fingerprint(const QByteArray &bytes)
{
    constexpr qsizetype kEnds = 64;
    const qsizetype n = bytes.size();
    const qsizetype k = std::min(n, kEnds);
    const size_t head = qHash(QByteArrayView(bytes.constData(), k));
    const size_t tail = qHash(QByteArrayView(bytes.constData() + n - k, k));
    return (head * 31 + tail) ^ size_t(n);
}

} // namespace

struct TPictureWork::Task {
    int Record = 0;
    bool File = false;
    bool ToJpeg = false;
    qint64 Place = -1;  // a placed picture's place
    QString Path;
    QByteArray Bytes;
    size_t Hash = 0;
    int TypeCode = 0;
    QSize Box;

    std::mutex Lock;
    std::condition_variable Finished;
    bool Done = false;
    Result Out;

    bool SameWork(const Task &o) const
    {
        if (File != o.File || ToJpeg != o.ToJpeg || Place != o.Place || TypeCode != o.TypeCode || Box != o.Box)
            return false;
        if (Place >= 0)
            return true;
        return File ? Path == o.Path : (Hash == o.Hash && Bytes == o.Bytes);
    }

    void Run() noexcept
    {
        Result r;
        try {
            r.Bytes = File ? ReadPictureFile(Path) : Bytes;
        } catch (...) {
            r.ReadError = std::current_exception();
        }
        if (!r.ReadError && ToJpeg) {
            TPictureWork::JpegAndThumbnail(r.Bytes, Box, r);
        } else if (!r.ReadError) {
            try {
                r.TypeCode = PictureTypeOfBytes(r.Bytes);
                r.Thumbnail = TPictureWork::Thumbnail(r.Bytes, r.TypeCode, Box);
            } catch (...) {
                r.ThumbnailError = std::current_exception();
            }
        }
        if (!File && Place < 0)
            r.Bytes.clear();  // the caller has them
        std::lock_guard<std::mutex> guard(Lock);
        Out = std::move(r);
        Done = true;
        Finished.notify_all();
    }
};

int TPictureWork::DefaultWorkers()
{
    return std::max(QThread::idealThreadCount(), 1);
}

TPictureWork::TPictureWork(int workers)
{
    FPool.setMaxThreadCount(workers > 0 ? workers : DefaultWorkers());
}

TPictureWork::~TPictureWork()
{
    FPool.clear();
    FPool.waitForDone();
}

void TPictureWork::Start(const std::shared_ptr<Task> &task)
{
    // The same picture named for several records (a cover they share) is
    // worked for each: the first started is taken first.
    FTasks.push_back(task);
    FPool.start([task] { task->Run(); });
}

void TPictureWork::StartFile(int record, const QString &path, int typeCode, QSize thumbnail, bool toJpeg)
{
    auto task = std::make_shared<Task>();
    task->Record = record;
    task->File = true;
    task->ToJpeg = toJpeg;
    task->Path = path;
    task->TypeCode = typeCode;
    task->Box = thumbnail;
    Start(task);
}

void TPictureWork::StartBytes(int record, const QByteArray &bytes, int typeCode, QSize thumbnail)
{
    auto task = std::make_shared<Task>();
    task->Record = record;
    task->Bytes = bytes;
    task->Hash = Fingerprint(bytes);
    task->TypeCode = typeCode;
    task->Box = thumbnail;
    Start(task);
}

bool TPictureWork::Take(const std::shared_ptr<Task> &probe, Result &out)
{
    auto it = std::find_if(FTasks.begin(), FTasks.end(),
                           [&probe](const std::shared_ptr<Task> &t) { return t->SameWork(*probe); });
    if (it == FTasks.end())
        return false;
    const std::shared_ptr<Task> task = *it;
    // A placed picture's result stays for the next taker (the same
    // picture stored for each episode of a series).
    if (task->Place < 0)
        FTasks.erase(it);
    std::unique_lock<std::mutex> lock(task->Lock);
    task->Finished.wait(lock, [&task] { return task->Done; });
    if (task->Place < 0)
        out = std::move(task->Out);
    else
        out = task->Out;
    return true;
}

void TPictureWork::StartPlaced(int record, qint64 place, const QByteArray &bytes, int typeCode, QSize thumbnail)
{
    auto task = std::make_shared<Task>();
    task->Record = record;
    task->Place = place;
    task->Bytes = bytes;
    task->TypeCode = typeCode;
    task->Box = thumbnail;
    Start(task);
}

bool TPictureWork::TakePlaced(qint64 place, int typeCode, QSize thumbnail, Result &out)
{
    if (FTasks.empty())
        return false;
    auto probe = std::make_shared<Task>();
    probe->Place = place;
    probe->TypeCode = typeCode;
    probe->Box = thumbnail;
    return Take(probe, out);
}

bool TPictureWork::TakeFile(const QString &path, int typeCode, QSize thumbnail, Result &out, bool toJpeg)
{
    if (FTasks.empty())
        return false;
    auto probe = std::make_shared<Task>();
    probe->File = true;
    probe->ToJpeg = toJpeg;
    probe->Path = path;
    probe->TypeCode = typeCode;
    probe->Box = thumbnail;
    return Take(probe, out);
}

bool TPictureWork::TakeBytes(const QByteArray &bytes, int typeCode, QSize thumbnail, Result &out)
{
    if (FTasks.empty())
        return false;
    auto probe = std::make_shared<Task>();
    probe->Bytes = bytes;
    probe->Hash = Fingerprint(bytes);
    probe->TypeCode = typeCode;
    probe->Box = thumbnail;
    return Take(probe, out);
}

void TPictureWork::ForgetUpTo(int record)
{
    FTasks.erase(std::remove_if(FTasks.begin(), FTasks.end(),
                                [record](const std::shared_ptr<Task> &t) { return t->Record <= record; }),
                 FTasks.end());
}

QByteArray TPictureWork::Thumbnail(const QByteArray &bytes, int typeCode, QSize thumbnail)
{
    TImageType decoder;
    switch (typeCode) {
    case ImageTypeBMP: decoder = imtBMP; break;
    case ImageTypeGIF: decoder = imtGIF; break;
    case ImageTypeJPEG: decoder = imtJPEG; break;
    case ImageTypePNG: decoder = imtPNG; break;
    default:
        if (typeCode < 0)
            throw Exception(QStringLiteral("The bytes are no BMP, GIF, JPEG or PNG picture."));
        throw Exception(QStringLiteral("No thumbnail for the picture type %1").arg(typeCode));
    }
    return TVekImageModel::ThumbnailOfStream(bytes, decoder, thumbnail.width(), thumbnail.height(), true);
}

void TPictureWork::JpegAndThumbnail(QByteArray &bytes, QSize thumbnail, Result &out)
{
    out.Thumbnail.clear();
    out.ThumbnailError = nullptr;
    out.TypeCode = ImageTypeJPEG;  // what the bytes are made
    // A JPEG that decodes for its thumbnail decodes whole as well, and
    // ConvertImageToJPEG leaves it as it is: one decoding does for both.
    if (!bytes.isEmpty()) {
        try {
            out.Thumbnail = Thumbnail(bytes, ImageTypeJPEG, thumbnail);
            return;
        } catch (...) {
        }
    }
    ImportRoutines::ConvertImageToJPEG(bytes);
    if (bytes.isEmpty())
        return;
    try {
        out.Thumbnail = Thumbnail(bytes, ImageTypeJPEG, thumbnail);
    } catch (...) {
        out.ThumbnailError = std::current_exception();
    }
}
