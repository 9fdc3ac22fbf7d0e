// The picture formats known to the image control, in the order the stored
// ImageType codes of the target database count them (0 BMP, 1 GIF, 2 JPEG,
// 3 PNG). Lives below the controls so that the file-type procedures of the
// application services can name it too.
#pragma once

enum TImageType : int {
    imtBMP = 0,
    imtGIF = 1,
    imtJPEG = 2,
    imtPNG = 3,
    imtOther = 4,
    imtNone = 5,
};
