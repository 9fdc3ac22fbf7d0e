// The pictures of a record browser page: the sources its IMG elements name
// are either files (a "file:///" URL or a path, relative paths taken from
// the templates folder) or references into the database object:
//
//   *IMAGELIST:n            picture n of the database object's PageImages
//   *ICON?table,id,x,field  an icon stored in a long binary field (as JPEG)
//   *PR:table,field,id      the lookup picture of a lookup value (as GIF)
//   *SI:table,field,id      a picture stored in a long binary field
//   *I:table,id,n           picture n of a record (table + "Image")
//   *T:table,id,n           the thumbnail of that picture
//   *VT:table,id,n          the record's video frame as thumbnail n
//   *VI:table,id            the record's video frame
//
// Only picture files are ever read for a file source: a name whose
// extension is none of bmp, jpg, jpeg, gif, png and wmf gives no picture
// (a Windows metafile is read with the kind imtNone; the record browser
// converts it to JPEG), and so do files that are not regular files or are
// larger than a picture can sensibly be.
#pragma once

#include "core/ImageType.h"

#include <QByteArray>
#include <QString>

// Fills Stream with the picture Source names and sets ImageType to its
// kind (imtNone when the kind is not known). Stream is emptied first.
// Raises when a number of "*ICON", "*PR" or "*SI:" is not a number, and
// the failures of the database object (a table or field that does not
// exist, ...); Stream then keeps what was filled so far.
void ResolvePictureSource(const QString &Source, QByteArray &Stream, TImageType &ImageType);

// The decoder name (Qt's format name) of a picture kind; null for
// imtOther and imtNone.
const char *PictureFormatOf(TImageType ImageType);

// The largest picture file a page reads.
constexpr qint64 kMaxPictureFileSize = 64 * 1024 * 1024;
