#include "platform/vcl/Metafile.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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

bool WriteAll(int fd, const void *data, std::size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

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
    if (!WriteAll(out, &header, sizeof header))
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
        if (!WriteAll(out, row.data(), row.size() * sizeof(uint32_t)))
            return crPipe;
    }
    return crDrawn;
}

// The address space this process holds now (0 when it cannot be told).
std::size_t AddressSpaceInUse()
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[64] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    return std::size_t(std::strtoull(text, nullptr, 10)) * std::size_t(::sysconf(_SC_PAGESIZE));
}

// The forked drawing process: it never returns into the caller's code and
// ends without running any of the program's clean-up.
[[noreturn]] void RunChild(const unsigned char *bytes, std::size_t size, int out, const TMetafileLimits &Limits,
                           std::size_t addressLimit, Clock::time_point deadline)
{
    // A crash ends the process with no core file and none of the program's
    // own handlers.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGXCPU, SIGPIPE})
        ::signal(sig, SIG_DFL);
    const rlim_t seconds = rlim_t(Limits.TimeMs / 1000 + 1);
    const rlimit cpu{seconds, seconds + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
    if (addressLimit > 0) {
        const rlimit memory{addressLimit, addressLimit};
        ::setrlimit(RLIMIT_AS, &memory);
    }
    ::_exit(DrawInChild(bytes, size, out, Limits, deadline));
}

void SetError(QString *Error, const QString &Text)
{
    if (Error)
        *Error = Text;
}

// Reads exactly size bytes before the deadline.
bool ReadAll(int fd, void *data, std::size_t size, Clock::time_point deadline)
{
    char *p = static_cast<char *>(data);
    while (size > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// Reaps the drawing process (killed first when kill is set) and gives its
// wait status, or -1 when the system reaped it already.
int Reap(pid_t pid, bool kill)
{
    if (kill)
        ::kill(pid, SIGKILL);
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, 0);
        if (r == pid)
            return status;
        if (r < 0 && errno == EINTR)
            continue;
        return -1;  // reaped elsewhere (SIGCHLD ignored): nothing known
    }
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
    if (status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL && WTERMSIG(status) != SIGXCPU)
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
    failure = TMetafileFailure::System;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        SetError(Error, failed + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const std::size_t inUse = AddressSpaceInUse();
    const std::size_t addressLimit = inUse > 0 ? inUse + Limits.MemoryBytes : 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(Limits.TimeMs);
    const auto *bytes = reinterpret_cast<const unsigned char *>(Data.constData());
    const std::size_t size = std::size_t(Data.size());
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        RunChild(bytes, size, fds[1], Limits, addressLimit, deadline);
    }
    ::close(fds[1]);
    if (pid < 0) {
        SetError(Error, failed + QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fds[0]);
        return false;
    }

    // The child's own clock stops it cleanly a little before the deadline;
    // this one is the last word.
    const Clock::time_point hardDeadline = deadline + std::chrono::milliseconds(250);
    TPictureHeader header{};
    QImage picture;
    bool complete = ReadAll(fds[0], &header, sizeof header, hardDeadline) && header.Width >= 1 &&
                    header.Height >= 1 && header.Width <= uint32_t(Limits.MaxSide) &&
                    header.Height <= uint32_t(Limits.MaxSide);
    if (complete) {
        picture = QImage(int(header.Width), int(header.Height), QImage::Format_RGB32);
        complete = !picture.isNull();
        for (int y = 0; complete && y < picture.height(); ++y)
            complete = ReadAll(fds[0], picture.scanLine(y), std::size_t(header.Width) * 4, hardDeadline);
    }
    ::close(fds[0]);
    const int status = Reap(pid, !complete);
    const bool drawn = complete && (status == -1 || (WIFEXITED(status) && WEXITSTATUS(status) == crDrawn));
    if (!drawn) {
        SetError(Error, failed + ReasonOf(status, Limits, failure));
        return false;
    }
    Picture = std::move(picture);
    failure = TMetafileFailure::None;
    return true;
}
