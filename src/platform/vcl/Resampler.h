// Picture resampling shared by the image control's thumbnails and the
// bitmap resizing procedure: the box-fitting size arithmetic and a Lanczos-3
// kernel resampler that stretches a whole picture onto a new size.
#pragma once

#include <QImage>
#include <QSize>

// Size of a picture of srcWidth x srcHeight fitted into a box of
// width x height. Without keepAspectRatio the result is the box itself.
// With it, the longer side of the picture fills the box and the other side
// follows the picture's ratio; the ratios are evaluated left to right in
// long double (x87 extended precision) and only the final values are
// truncated, never rounded:
//   landscape (srcHeight < srcWidth):
//     w = width, h = trunc(srcHeight / srcWidth * width);
//     when h > height: w = trunc((1 - (h - height) / h) * width), h = height
//   portrait or square:
//     h = height, w = trunc(srcWidth / srcHeight * height);
//     when w > width: h = trunc((1 - (w - width) / w) * height), w = width
// A side that truncates to 0 (extreme aspect ratios) is given 1 pixel, so a
// picture never fits to nothing. A source without pixels (either side < 1)
// gives the box unchanged.
QSize FitPictureSize(int srcWidth, int srcHeight, int width, int height, bool keepAspectRatio);

// Stretches the whole of source onto a new width x height picture with a
// separable Lanczos kernel of radius 3 (widened by the reduction factor when
// shrinking, so every source pixel contributes). The result is opaque
// (QImage::Format_RGB32): colour channels are resampled as stored, alpha is
// not blended. Returns a null QImage when source is null or a target side
// is below 1.
QImage LanczosStretch(const QImage &source, int width, int height);

// Resizes bitmap in place to fit a width x height box. Nothing happens for a
// picture of width 0; without enlarge a picture narrower than width and lower
// than height stays as it is. Otherwise the target size is FitPictureSize's
// and the picture is replaced by its LanczosStretch onto that size.
void ResizeBitmapImage(QImage &bitmap, int width, int height, bool keepAspectRatio, bool enlarge);
