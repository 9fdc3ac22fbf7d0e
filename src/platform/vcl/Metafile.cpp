#include "platform/vcl/Metafile.h"

#include "platform/win/ConfinedProcess.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The screen a metafile's size is measured for, as the platform's metafile
// image does.
constexpr double kScreenDpi = 96.0;

// libwmf names its fonts by the thirteen standard PostScript names; they
// are found among the DejaVu fonts (the first file of each entry that
// exists).
char kFontFolder[] = "/usr/share/fonts/truetype/dejavu";
struct TPsFont {
    const char *Name;
    const char *Files[2];
};
const TPsFont kPsFonts[] = {
    {"Times-Roman", {"DejaVuSerif.ttf", nullptr}},
    {"Times-Bold", {"DejaVuSerif-Bold.ttf", "DejaVuSerif.ttf"}},
    {"Times-Italic", {"DejaVuSerif-Italic.ttf", "DejaVuSerif.ttf"}},
    {"Times-BoldItalic", {"DejaVuSerif-BoldItalic.ttf", "DejaVuSerif-Bold.ttf"}},
    {"Helvetica", {"DejaVuSans.ttf", nullptr}},
    {"Helvetica-Bold", {"DejaVuSans-Bold.ttf", "DejaVuSans.ttf"}},
    {"Helvetica-Oblique", {"DejaVuSans-Oblique.ttf", "DejaVuSans.ttf"}},
    {"Helvetica-BoldOblique", {"DejaVuSans-BoldOblique.ttf", "DejaVuSans-Bold.ttf"}},
    {"Courier", {"DejaVuSansMono.ttf", nullptr}},
    {"Courier-Bold", {"DejaVuSansMono-Bold.ttf", "DejaVuSansMono.ttf"}},
    {"Courier-Oblique", {"DejaVuSansMono-Oblique.ttf", "DejaVuSansMono.ttf"}},
    {"Courier-BoldOblique", {"DejaVuSansMono-BoldOblique.ttf", "DejaVuSansMono-Bold.ttf"}},
    {"Symbol", {"DejaVuSans.ttf", nullptr}},
};
constexpr int kPsFontCount = int(sizeof kPsFonts / sizeof kPsFonts[0]);

// How the drawing process ended (its exit status).
enum TChildResult : int {
    crDrawn = 0,
    crUnreadable = 10,  // not a metafile libwmf reads
    crBadSize = 11,     // no size, or one beyond the limits
    crDamaged = 12,     // drawing failed
    crOutOfTime = 13,
    crOutOfMemory = 14,
    crPipe = 15,
};

// The width and height in the pipe, ahead of the pixels.
struct TPictureHeader {
    uint32_t Width;
    uint32_t Height;
};

struct TDrawState {
    Clock::time_point Deadline;
};

// libwmf asks after every record it plays whether to stop.
int StopWhenLate(void *context, float)
{
    return Clock::now() >= static_cast<TDrawState *>(context)->Deadline ? 1 : 0;
}

// The metafile's width and height in pixels: its bounding box (the
// placeable header's, else the one libwmf found) at 96 pixels an inch.
bool DisplaySize(wmfAPI *API, int MaxSide, unsigned &Width, unsigned &Height)
{
    float w = 0, h = 0;
    if (wmf_size(API, &w, &h) != wmf_E_None)
        return false;
    double unitsPerInch;
    if (API->File->placeable)
        unitsPerInch = API->File->pmh->Inch;
    else
        unitsPerInch = double(w) * double(h) < 1024.0 * 1024.0 ? 72.0 : 1440.0;  // libwmf's guess
    if (!(unitsPerInch > 0))
        return false;
    const double dw = std::fabs(double(w)) * kScreenDpi / unitsPerInch;
    const double dh = std::fabs(double(h)) * kScreenDpi / unitsPerInch;
    if (!std::isfinite(dw) || !std::isfinite(dh) || dw < 1 || dh < 1 || dw > MaxSide || dh > MaxSide)
        return false;
    Width = unsigned(dw);
    Height = unsigned(dh);
    return true;
}

TChildResult ResultOf(wmf_error_t error)
{
    switch (error) {
    case wmf_E_UserExit: return crOutOfTime;
    case wmf_E_InsMem: return crOutOfMemory;
    default: return crDamaged;
    }
}

// Runs in the drawing process: plays the metafile onto a libwmf (gd)
// bitmap and writes it, over white, into the pipe.
TChildResult DrawInChild(const unsigned char *bytes, std::size_t size, int out, const TMetafileLimits &Limits,
                         Clock::time_point Deadline)
{
    char *fontDirs[] = {kFontFolder, nullptr};
    wmfMapping psFonts[kPsFontCount + 1] = {};
    int fonts = 0;
    for (const TPsFont &font : kPsFonts) {
        for (const char *file : font.Files) {
            if (!file)
                break;
            const std::string path = std::string(kFontFolder) + '/' + file;
            if (::access(path.c_str(), R_OK) == 0) {
                psFonts[fonts].name = const_cast<char *>(font.Name);
                psFonts[fonts].mapping = const_cast<char *>(file);
                psFonts[fonts].encoding = FT_ENCODING_NONE;
                ++fonts;
                break;
            }
        }
    }
    psFonts[fonts].name = nullptr;

    wmfAPI_Options options;
    std::memset(&options, 0, sizeof options);
    options.function = wmf_gd_function;
    options.fontdirs = fontDirs;
    options.font.ps = psFonts;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_FONTDIRS | WMF_OPT_FONTMAP | WMF_OPT_IGNORE_NONFATAL |
                                WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI *API = nullptr;
    if (wmf_api_create(&API, flags, &options) != wmf_E_None)
        return crOutOfMemory;
    // libwmf's clean-up (wmf_api_destroy) is left to the end of the process.
    TDrawState state{Deadline};
    wmf_status_function(API, &state, StopWhenLate);
    auto *device = WMF_GD_GetData(API);
    device->type = wmf_gd_image;
    wmfD_Rect bbox;
    if (wmf_mem_open(API, const_cast<unsigned char *>(bytes), long(size)) != wmf_E_None ||
        wmf_scan(API, 0, &bbox) != wmf_E_None)
        return crUnreadable;
    unsigned width = 0, height = 0;
    if (!DisplaySize(API, Limits.MaxSide, width, height))
        return crBadSize;
    device->bbox = bbox;
    device->width = width;
    device->height = height;
    // An allocation that the address-space limit refuses leaves ENOMEM.
    errno = 0;
    const wmf_error_t played = wmf_play(API, 0, &bbox);
    const int *pixels = device->gd_image ? wmf_gd_image_pixels(device->gd_image) : nullptr;
    if (played != wmf_E_None || !pixels)
        return errno == ENOMEM ? crOutOfMemory : ResultOf(played);

    const TPictureHeader header{width, height};
    if (!TConfinedProcess::WriteAll(out, &header, sizeof header))
        return crPipe;
    // gd's true colour, high to low: 7 bits of transparency (0 opaque, 127
    // clear), red, green, blue; laid over white as on a new bitmap.
    std::vector<uint32_t> row(width);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const uint32_t p = uint32_t(pixels[std::size_t(y) * width + x]);
            const uint32_t cover = 127 - ((p >> 24) & 0x7F);
            auto mix = [cover](uint32_t c) { return (c * cover + 255 * (127 - cover) + 63) / 127; };
            row[x] = 0xFF000000u | mix((p >> 16) & 0xFF) << 16 | mix((p >> 8) & 0xFF) << 8 | mix(p & 0xFF);
        }
        if (!TConfinedProcess::WriteAll(out, row.data(), row.size() * sizeof(uint32_t)))
            return crPipe;
    }
    return crDrawn;
}

void SetError(QString *Error, const QString &Text)
{
    if (Error)
        *Error = Text;
}

// Why the drawing process gave no picture, and the kind of failure.
QString ReasonOf(int status, const TMetafileLimits &Limits, TMetafileFailure &failure)
{
    failure = TMetafileFailure::Refused;
    if (status >= 0 && WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
        case crUnreadable: return QStringLiteral("It is not a Windows metafile, or it is damaged.");
        case crBadSize:
            return QStringLiteral("Its size is missing or larger than %1 x %1 pixels.").arg(Limits.MaxSide);
        case crOutOfTime: break;
        case crOutOfMemory: return QStringLiteral("Drawing it needs more memory than a picture may take.");
        case crPipe:
            failure = TMetafileFailure::System;
            return QStringLiteral("The drawing could not be handed back.");
        default: return QStringLiteral("It is damaged.");
        }
    }
    if (status >= 0 && WIFSIGNALED(status) && !TConfinedProcess::OutOfTime(status))
        return QStringLiteral("Drawing it failed (signal %1).").arg(WTERMSIG(status));
    failure = TMetafileFailure::OutOfTime;
    return QStringLiteral("Drawing it takes longer than %1 ms.").arg(Limits.TimeMs);
}

}  // namespace

bool DrawMetafile(const QByteArray &Data, QImage &Picture, QString *Error, const TMetafileLimits &Limits,
                  TMetafileFailure *Failure)
{
    const QString failed = QStringLiteral("The metafile cannot be shown: ");
    TMetafileFailure ignored;
    TMetafileFailure &failure = Failure ? *Failure : ignored;
    failure = TMetafileFailure::Refused;
    if (Data.isEmpty()) {
        SetError(Error, failed + QStringLiteral("It is empty."));
        return false;
    }
    if (Data.size() > Limits.MaxBytes) {
        SetError(Error, failed + QStringLiteral("It is larger than %1 bytes.").arg(Limits.MaxBytes));
        return false;
    }
    // The child's own clock stops it cleanly a little before the deadline;
    // the process's limit is the last word. A drawing that cannot start
    // fails for the system, not for the metafile.
    failure = TMetafileFailure::System;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(Limits.TimeMs);
    const auto *bytes = reinterpret_cast<const unsigned char *>(Data.constData());
    const std::size_t size = std::size_t(Data.size());
    TConfinedProcess child;
    QString why;
    if (!child.Start([&](int out) { return int(DrawInChild(bytes, size, out, Limits, deadline)); },
                     TConfinedLimits{Limits.TimeMs + 250, Limits.MemoryBytes}, &why)) {
        SetError(Error, failed + why);
        return false;
    }
    TPictureHeader header{};
    QImage picture;
    bool complete = child.Read(&header, sizeof header) && header.Width >= 1 && header.Height >= 1 &&
                    header.Width <= uint32_t(Limits.MaxSide) && header.Height <= uint32_t(Limits.MaxSide);
    if (complete) {
        picture = QImage(int(header.Width), int(header.Height), QImage::Format_RGB32);
        complete = !picture.isNull();
        for (int y = 0; complete && y < picture.height(); ++y)
            complete = child.Read(picture.scanLine(y), std::size_t(header.Width) * 4);
    }
    const int status = child.Finish(!complete);
    const bool drawn = complete && (status == -1 || (WIFEXITED(status) && WEXITSTATUS(status) == crDrawn));
    if (!drawn) {
        SetError(Error, failed + ReasonOf(status, Limits, failure));
        return false;
    }
    Picture = std::move(picture);
    failure = TMetafileFailure::None;
    return true;
}
