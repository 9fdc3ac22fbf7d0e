// Records of a source read on a thread of their own, ahead of the import's
// thread that writes them: in their order, at most `capacity` ahead.
//
// The reading function runs on that thread alone. It may touch no database,
// no widget and nothing the import's thread changes meanwhile; what it
// reads is handed over whole. It answers false when the source has no
// record left; a failure it raises ends the reading and is raised again by
// Next() at that place, after the records before it (as reading without a
// thread would have raised it there). A failure of one record that should
// not end the reading belongs inside the record.
//
// Stop() (and the destructor) asks the thread to end after the record it
// reads and waits for it; the records not taken are dropped.
//
// A record the import's thread is done with may be handed back
// (Recycle()): the reading thread, which made it, frees it, so that its
// memory goes back where it came from without the two threads taking
// turns at the same allocator's lock.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

template <class T>
class TReadAhead
{
public:
    using Reader = std::function<bool(T &record)>;

    TReadAhead() = default;
    ~TReadAhead() { Stop(); }
    TReadAhead(const TReadAhead &) = delete;
    TReadAhead &operator=(const TReadAhead &) = delete;

    void Start(Reader read, size_t capacity)
    {
        Stop();
        FRead = std::move(read);
        FCapacity = capacity > 0 ? capacity : 1;
        FStop = false;
        FEnd = false;
        FReaderWaits = false;
        FFailure = nullptr;
        FRecords.clear();
        FThread = std::thread([this] { Run(); });
    }

    // The next record, waiting for it; false at the end of the source.
    bool Next(T &out)
    {
        std::unique_lock<std::mutex> lock(FLock);
        FChanged.wait(lock, [this] { return !FRecords.empty() || FEnd; });
        return TakeLocked(out, true);
    }

    // Hands a record taken back to be freed on the reading thread (or here,
    // once the reading has ended).
    void Recycle(T &&spent)
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            if (FThread.joinable() && !FEnd && !FStop) {
                FSpent.push_back(std::move(spent));
                return;
            }
        }
        T gone(std::move(spent));
    }

    // The next record when one is read already (never waits, never raises).
    bool TryNext(T &out)
    {
        std::lock_guard<std::mutex> lock(FLock);
        return TakeLocked(out, false);
    }

    void Stop()
    {
        if (!FThread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(FLock);
            FStop = true;
        }
        FChanged.notify_all();
        FThread.join();
        std::lock_guard<std::mutex> lock(FLock);
        FRecords.clear();
        FSpent.clear();
    }

private:
    bool TakeLocked(T &out, bool raise)
    {
        if (FRecords.empty()) {
            if (raise && FEnd && FFailure) {
                std::exception_ptr failure = FFailure;
                FFailure = nullptr;
                std::rethrow_exception(failure);
            }
            return false;
        }
        out = std::move(FRecords.front());
        FRecords.pop_front();
        if (FReaderWaits && FRecords.size() <= FCapacity / 2)
            FChanged.notify_all();
        return true;
    }

    void Run() noexcept
    {
        std::deque<T> spent;
        for (;;) {
            {
                // Once the records ahead are at the capacity, the reading
                // waits until half of them have been taken, so that the
                // import's thread wakes it once a batch rather than once a
                // record.
                std::unique_lock<std::mutex> lock(FLock);
                if (!FStop && FRecords.size() >= FCapacity) {
                    FReaderWaits = true;
                    FChanged.wait(lock, [this] { return FStop || FRecords.size() <= FCapacity / 2; });
                    FReaderWaits = false;
                }
                if (FStop)
                    return;
                spent.swap(FSpent);
            }
            spent.clear();
            T record;
            bool more = false;
            std::exception_ptr failure;
            try {
                more = FRead(record);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(FLock);
            if (more && !failure) {
                FRecords.push_back(std::move(record));
            } else {
                FFailure = failure;
                FEnd = true;
            }
            FChanged.notify_all();
            if (FEnd) {
                spent.swap(FSpent);
                return;
            }
        }
    }

    Reader FRead;
    size_t FCapacity = 1;
    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<T> FRecords;
    std::deque<T> FSpent;  // records handed back, to be freed by the reading thread
    bool FStop = false;
    bool FEnd = false;
    bool FReaderWaits = false;  // the reading waits for records to be taken
    std::exception_ptr FFailure;
};

// The titles of an export read ahead on a thread of their own (TReadAhead)
// and handed to the import's thread one by one, in their order. A title
// that could not be read comes with its failure, raised when the title is
// written (Current()), as without reading ahead. As the import's thread
// takes titles from the reading thread, it names their pictures (the
// record number each will have, counted from 1, tags them) so that they
// are prepared while the titles before are written; it keeps at most
// `ahead` titles, or fewer once `picturesAhead` of them have pictures.
template <class Title>
class TTitlesAhead
{
public:
    struct TItem {
        Title Value;
        std::exception_ptr Error;  // the title could not be read
        bool Pictures = false;
    };
    // On the reading thread: the next title (or its failure) into item;
    // false at the end of the export. A failure it raises is the export's.
    using Parse = std::function<bool(TItem &item)>;
    // On the import's thread: names the pictures of a title read; true when
    // it named any.
    using NamePictures = std::function<bool(int record, const Title &title)>;

    void Start(Parse parse, NamePictures name, size_t ahead, int picturesAhead)
    {
        Stop();
        FName = std::move(name);
        FAhead = ahead > 0 ? ahead : 1;
        FPicturesAhead = picturesAhead;
        FReader.Start(std::move(parse), FAhead);
    }

    // Moves on to the next title, waiting for it if none is read yet;
    // false at the end. Raises the export's failure where it stands.
    bool Next()
    {
        TItem item;
        while (FItems.size() < FAhead && FWithPictures < FPicturesAhead && FReader.TryNext(item))
            Admit(std::move(item));
        if (FItems.empty()) {
            if (!FReader.Next(item))
                return false;
            Admit(std::move(item));
        }
        FReader.Recycle(std::move(FCurrent));
        FCurrent = std::move(FItems.front());
        FItems.pop_front();
        FWithPictures -= FCurrent.Pictures ? 1 : 0;
        return true;
    }

    // The title being written; raises its failure when it could not be read.
    const Title &Current() const
    {
        if (FCurrent.Error)
            std::rethrow_exception(FCurrent.Error);
        return FCurrent.Value;
    }

    void Stop()
    {
        FReader.Stop();
        FItems.clear();
        FCurrent = TItem();
        FTaken = 0;
        FWithPictures = 0;
    }

private:
    void Admit(TItem item)
    {
        ++FTaken;
        if (!item.Error && FName)
            item.Pictures = FName(FTaken, item.Value);
        FWithPictures += item.Pictures ? 1 : 0;
        FItems.push_back(std::move(item));
    }

    TReadAhead<TItem> FReader;
    NamePictures FName;
    size_t FAhead = 1;
    int FPicturesAhead = 0;
    std::deque<TItem> FItems;
    TItem FCurrent;
    int FTaken = 0;
    int FWithPictures = 0;
};
