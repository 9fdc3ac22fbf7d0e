// Pictures read and thumbnailed on worker threads while the import's thread
// writes the titles before them.
//
// An importer that knows the pictures of the titles ahead of the one it
// writes starts their work here (a picture file: read it, then make its
// thumbnail; picture bytes: make their thumbnail), tagged with the number of
// the record they belong to. When the import's thread reaches a picture it
// takes the result, waiting for it if need be; a picture nobody started is
// worked on the import's thread as before, with the same functions, so the
// stored bytes and thumbnails are the same either way. Failures are kept
// and raised when the result is taken, where the work without workers
// would have raised them. Nothing here touches a database.
//
// The work of the records already written is dropped (ForgetUpTo), so
// pictures are held no longer than their title.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <vector>

class TPictureWork
{
public:
    struct Result {
        QByteArray Bytes;                 // the file's bytes (file work)
        std::exception_ptr ReadError;     // reading the file failed
        QByteArray Thumbnail;             // the JPEG thumbnail
        std::exception_ptr ThumbnailError;  // decoding or thumbnailing failed
        int TypeCode = -1;                // the bytes' own kind (PictureTypeOfBytes), -1: none
    };

    // workers 0: as many as the machine has processors (DefaultWorkers()).
    explicit TPictureWork(int workers = 0);
    static int DefaultWorkers();
    // How many titles with pictures an importer names ahead of the one it
    // writes: enough to keep every worker busy, few enough that the pictures
    // held meanwhile stay a handful.
    static int TitlesAhead() { return 3 * DefaultWorkers(); }
    // Drops the work not started and waits for the work running.
    ~TPictureWork();
    TPictureWork(const TPictureWork &) = delete;
    TPictureWork &operator=(const TPictureWork &) = delete;

    // Starts reading the picture file at path and thumbnailing it, decoded
    // as the kind its bytes are (typeCode: the kind the importer names it
    // with, which finds the work again: 0 BMP, 1 GIF, 2 JPEG, 3 PNG). With
    // toJpeg the bytes read are made a JPEG first (ConvertImageToJPEG; a
    // JPEG stays as it is, decoded once for its thumbnail) and the
    // thumbnail is the JPEG's; Bytes comes out empty for a file that is no
    // picture (then without a thumbnail).
    void StartFile(int record, const QString &path, int typeCode, QSize thumbnail, bool toJpeg = false);
    // Starts thumbnailing picture bytes.
    void StartBytes(int record, const QByteArray &bytes, int typeCode, QSize thumbnail);
    // The same for the picture at a place of the source's (a number the
    // importer gives each picture it reads): its result, bytes included,
    // is found by that place and stays until its record is dropped, so the
    // picture is read from the source once.
    void StartPlaced(int record, qint64 place, const QByteArray &bytes, int typeCode, QSize thumbnail);

    // The result of the file work started for these arguments, waiting for
    // it; false when none was started (or it was dropped).
    bool TakeFile(const QString &path, int typeCode, QSize thumbnail, Result &out, bool toJpeg = false);
    // The same for bytes, found by their content.
    bool TakeBytes(const QByteArray &bytes, int typeCode, QSize thumbnail, Result &out);
    // The result (Bytes: the picture) of the work started at that place.
    bool TakePlaced(qint64 place, int typeCode, QSize thumbnail, Result &out);

    // Drops the work of the records up to that number, taken or not.
    void ForgetUpTo(int record);

    // The thumbnail of picture bytes as every importer stores it: decoded by
    // the type code's decoder, fitted into the box, JPEG. Raises Exception
    // (EVekImageError) when the bytes cannot be decoded, and for a type code
    // of no picture (-1: bytes of no kind).
    static QByteArray Thumbnail(const QByteArray &bytes, int typeCode, QSize thumbnail);
    // Picture bytes as ConvertImageToJPEG leaves them (empty: no picture),
    // with the thumbnail of the result as Thumbnail() makes it (or its
    // failure); a JPEG is decoded once, for its thumbnail.
    static void JpegAndThumbnail(QByteArray &bytes, QSize thumbnail, Result &out);

private:
    struct Task;
    bool Take(const std::shared_ptr<Task> &probe, Result &out);
    void Start(const std::shared_ptr<Task> &task);

    QThreadPool FPool;
    std::vector<std::shared_ptr<Task>> FTasks;
};
