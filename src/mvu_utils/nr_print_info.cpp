// Information lines: a label and a value text.
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mvu_utils/mvu_utils.h"
#include "mvu_utils/nr_conversions.h"
#include "mvu_utils/nr_print.h"

namespace {

// The value text, of any length (never cut to a fixed buffer).
std::string textf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Formats twice, first only to measure and then into a string of that size. A formatting error
// gives an empty string.
std::string textf(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    va_list ap2;
    va_copy(ap2, ap);
    int need = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string out;
    if (need > 0) {
        // The extra byte takes the terminating zero, and the second resize drops it: "42" needs 3
        // bytes, then shrinks to 2.
        out.resize(size_t(need) + 1);
        std::vsnprintf(out.data(), out.size(), format, ap2);
        out.resize(size_t(need));
    }
    va_end(ap2);
    return out;
}

// Takes a new malloc'd text and gives it back as a string.
std::string taken(char *s) {
    std::string out = s ? s : "";
    std::free(s);
    return out;
}

void info(const char *label, const std::string &text) {
    nr_print_info(label, text.c_str());
}

} // namespace

// Labels are right-aligned to 26 columns; a longer one is not cut but pushes the value to the
// right.
void nr_print_info(const char *label, const char *text) {
    nr_printf(1, "+ %26s : %s \n", label ? label : "", text ? text : "");
}

// The format ends in a printable character, so nr_printf adds the line end.
void nr_print_cr() {
    nr_printf(1, "+");
}

// Returns malloc'd text that the caller frees, usually through taken. Whole values lose their
// decimals: 30.0 gives "30", 29.97 gives "29.97" and 29.999 gives "30.00". The range test comes
// before the int conversion, which would be undefined for larger values, and not-a-number fails it
// too.
char *r_d2s(double value) {
    // Only a value inside the int range can equal its int truncation.
    bool whole = value >= -2147483648.0 && value < 2147483648.0 && value == double(int(value));
    if (whole)
        return nr_sprintf("%d", int(value));
    return nr_sprintf("%.2f", value);
}

void nr_print_int(const char *label, int value) {
    info(label, textf("%d", value));
}

void nr_print_int_of_int(const char *label, int a, int b) {
    info(label, textf("%d of %d", a, b));
}

void nr_print_int2(const char *label, int a, int b) {
    info(label, textf("%d / %d", a, b));
}

void nr_print_int3(const char *label, int a, int b, int c) {
    info(label, textf("%d / %d / %d", a, b, c));
}

void nr_print_dims(const char *label, int width, int height) {
    info(label, textf("%d x %d", width, height));
}

void nr_print_createmodtime(const char *label, uint32_t created, uint32_t modified) {
    info(label, textf("%lu / %lu", static_cast<unsigned long>(created),
                      static_cast<unsigned long>(modified)));
}

void nr_print_double(const char *label, double value) {
    info(label, taken(r_d2s(value)));
}

// A rate of exactly zero is shown as a word instead of a number.
void nr_print_d_frame_rate(const char *label, double rate) {
    info(label, rate == 0 ? std::string("movie") : taken(r_d2s(rate)));
}

void nr_print_d_data_rate(const char *label, double rate) {
    info(label, rate == 0 ? std::string("whatever") : taken(r_d2s(rate)));
}

void nr_print_d_audio_format(const char *label, double rate, int size, int channels) {
    std::string ch = channels == 1 ? "mono" : channels == 2 ? "stereo" : textf("%d", channels);
    // The temporary strings live until the whole call has finished, so their c_str pointers stay
    // valid while textf reads them.
    info(label, textf("%s / %d / %s", taken(r_d2s(rate)).c_str(), size, ch.c_str()));
}

// An end of zero wins over any start and prints "all". A zero start prints only the end, with six
// decimals; otherwise 1.5 and 3 give "1.5000 to 3.0000".
void nr_print_d_time_range(const char *label, double start, double end) {
    if (end == 0)
        info(label, "all");
    else if (start == 0)
        info(label, textf("%f", end));
    else
        info(label, textf("%.4f to %.4f", start, end));
}

void nr_print_yesno(const char *label, int flag) {
    info(label, flag ? "yes" : "no");
}

void nr_print_string(const char *label, const unsigned char *pstring) {
    info(label, taken(p2c(pstring)));
}

void nr_print_ostype(const char *label, OSType code) {
    info(label, taken(o2c(code)));
}

void nr_print_dimensions(const char *label, Fixed width, Fixed height) {
    // The shift drops the 16-bit fraction, so 320.5 (0x01408000) prints as 320.
    info(label, textf("(%d,%d)", int(width >> 16), int(height >> 16)));
}

void nr_print_time(const char *label, int value, int scale) {
    // The division is done in doubles, so a zero scale prints inf or nan instead of trapping.
    info(label, textf("%.3f (%d/%d)", double(value) / double(scale), value, scale));
}

void nr_print_rate(const char *label, Fixed rate) {
    // The magnitude's integer part and its 16-bit fraction as six exact
    // (truncated) decimal digits, in 64-bit arithmetic; the sign in front.
    int64_t magnitude = rate < 0 ? -int64_t(rate) : int64_t(rate);
    int64_t whole = magnitude >> 16;
    // For -1.5 the magnitude is 98304: the whole part is 1 and the fraction 32768 * 1000000 >> 16
    // = 500000, giving "-1.500000". The sign is printed separately because -0.5 has a whole part
    // of 0.
    int64_t micro = ((magnitude & 0xFFFF) * 1000000) >> 16;
    info(label, textf("%s%lld.%06lld", rate < 0 ? "-" : "", static_cast<long long>(whole),
                      static_cast<long long>(micro)));
}

void nr_print_volume(const char *label, short volume) {
    // The raw 16-bit number is shown without scaling, so 256 prints as 256.
    info(label, textf("%d", int(volume)));
}

void nr_print_rect(const char *label, const Rect *r) {
    if (!r) {
        info(label, "(null)");
        return;
    }
    // Printed as left, top, right, bottom, which is not the order of the fields in Rect.
    info(label, textf("(%d,%d,%d,%d)", r->left, r->top, r->right, r->bottom));
}

void nr_print_rgn(const char *label, RgnHandle rgn) {
    if (!rgn) {
        info(label, "(null)");
        return;
    }
    if (EmptyRgn(rgn)) {
        info(label, "(empty)");
        return;
    }
    Rect b{};
    GetRegionBounds(rgn, &b);
    // The bounds are printed for either kind of region; for a "nonrectangular" one they only
    // enclose it.
    info(label, textf("%srectangular (%d,%d,%d,%d)", IsRegionRectangular(rgn) ? "" : "non", b.left,
                      b.top, b.right, b.bottom));
}

void nr_print_handler(const char *label, OSType type, OSType subtype, const unsigned char *name) {
    info(label, textf("%s/%s %s", taken(o2c(type)).c_str(), taken(o2c(subtype)).c_str(),
                      taken(p2c(name)).c_str()));
}

void GoGrey(int level) {
    if (level < 0)
        level = 0;
    if (level > 255)
        level = 255;
    // Moves the 8-bit level into the high byte of a 16-bit colour component: 128 becomes 32768.
    // The clamping above keeps the result within 16 bits.
    unsigned short v = static_cast<unsigned short>(level << 8);
    RGBColor c{v, v, v};
    RGBForeColor(&c);
}

// Resets both colours of the current port, which also undoes the foreground set by GoGrey.
void GoBW() {
    ForeColor(blackColor);
    BackColor(whiteColor);
}
