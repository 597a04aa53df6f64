// Composition time: rates, durations, times, frame lists and output name patterns.
#include "project/comp_time.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <cctype>

#include "project/frame_list.h"
#include "support/error.h"

namespace hostsim {

namespace {

// Limits the numerator and the denominator alike, after reduction.
constexpr long long kRateLimit = 1000000;
// No video format or host goes faster; it also keeps one frame at least one tick of 1/1000000 s.
constexpr double kMaxFps = 1000;

// Plain digits only: no sign, blank or empty text. Twelve digits at most keep stoll from
// overflowing and leave room for parseFrameRate to scale by a million. On false, *out is not
// written.
bool wholeNumber(const std::string& text, long long* out) {
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *out = std::stoll(text);
    return true;
}

// Non-drop timecode counts this many frames a second: 30 for 29.97, 24 for 23.976.
int nominalFps(FrameRate rate) { return int((rate.num + rate.den - 1) / rate.den); }

}  // namespace

// Compares the terms, not the value: 60/2 is not equal to 30/1. Rates from parseFrameRate are in
// lowest terms, so for them the two mean the same.
bool operator==(const FrameRate& a, const FrameRate& b) { return a.num == b.num && a.den == b.den; }

double framesPerSecond(FrameRate rate) { return double(rate.num) / double(rate.den); }

std::string formatFrameRate(FrameRate rate) {
    return rate.den == 1 ? std::to_string(rate.num) : std::to_string(rate.num) + "/" + std::to_string(rate.den);
}

// Takes a fraction, a decimal or a whole number, turns each into num / den, and lets the shared
// checks at the end decide. A slash is looked for first, so "30.0/1" fails as a fraction.
FrameRate parseFrameRate(const std::string& text) {
    const Error bad("frame rate \"" + text +
                    "\" is not a rate above 0 and at most 1000 fps (e.g. 24, 25, 30, 30000/1001, 29.97, 60)");
    long long num = 0, den = 1;
    const auto slash = text.find('/');
    const auto dot = text.find('.');
    if (slash != std::string::npos) {
        if (!wholeNumber(text.substr(0, slash), &num) || !wholeNumber(text.substr(slash + 1), &den)) throw bad;
    } else if (dot != std::string::npos) {
        // The NTSC rates are known by rounded names; everything else is taken as the exact decimal.
        static const std::pair<const char*, long long> kNtsc[] = {
            {"23.976", 24000}, {"23.98", 24000}, {"29.97", 30000}, {"47.952", 48000}, {"59.94", 60000}, {"119.88", 120000}};
        for (const auto& [name, n] : kNtsc) {
            if (text == name) return FrameRate{A_long(n), 1001};
        }
        long long whole = 0, fraction = 0;
        const std::string digits = text.substr(dot + 1);
        // At most six decimals, so den stays within 1000000 and whole * den fits in a long long.
        if (!wholeNumber(text.substr(0, dot), &whole) || !wholeNumber(digits, &fraction) || digits.size() > 6) throw bad;
        den = 1;
        for (std::size_t i = 0; i < digits.size(); ++i) den *= 10;
        // "12.5" gives whole 12, fraction 5 and den 10, so 125/10, which reduces to 25/2. Leading
        // zeros count through the length: "12.05" is 1205/100.
        num = whole * den + fraction;
    } else if (!wholeNumber(text, &num)) {
        throw bad;
    }
    if (num < 1 || den < 1) throw bad;
    // Reducing comes before the limits, so 60000000/2000000 passes as 30/1.
    const long long g = std::gcd(num, den);
    num /= g;
    den /= g;
    if (num > kRateLimit || den > kRateLimit || double(num) / double(den) > kMaxFps) throw bad;
    return FrameRate{A_long(num), A_long(den)};
}

// For timelines that did not come through the parsers. The terms are tested before framesPerSecond
// is called, so it does not divide by zero.
void checkTimeline(const Timeline& t, const std::string& context) {
    if (t.rate.num < 1 || t.rate.den < 1 || t.rate.num > kRateLimit || t.rate.den > kRateLimit ||
        framesPerSecond(t.rate) > kMaxFps) {
        throw Error(context + ": frame rate " + std::to_string(t.rate.num) + "/" + std::to_string(t.rate.den) +
                    " is not a rate above 0 and at most 1000 fps");
    }
    if (t.durationFrames < 1 || t.durationFrames > kMaxDurationFrames) {
        throw Error(context + ": duration " + std::to_string(t.durationFrames) + " frames is outside 1 to " +
                    std::to_string(kMaxDurationFrames));
    }
    if (t.startFrame < 0 || t.startFrame > kMaxStartFrame) {
        throw Error(context + ": start frame " + std::to_string(t.startFrame) + " is outside 0 to " +
                    std::to_string(kMaxStartFrame));
    }
    // Times are counted in ticks of 1/num second with den ticks a frame, so this product is the
    // total that inDataTime and timelineDuration later narrow to A_long. At 30000/1001 it allows
    // 2145338 frames.
    if (static_cast<long long>(t.durationFrames) * t.rate.den > INT32_MAX) {
        throw Error(context + ": " + std::to_string(t.durationFrames) + " frames at " + formatFrameRate(t.rate) +
                    " fps do not fit the host's 32-bit time; use fewer frames or a simpler rate");
    }
}

int parseDuration(const std::string& text, FrameRate rate) {
    const Error bad("duration \"" + text + "\" is not FRAMES (e.g. 150) or SECONDS with s (e.g. 5s), at least one frame "
                    "and at most " + std::to_string(kMaxDurationFrames) + " frames");
    long long frames = 0;
    if (!text.empty() && text.back() == 's') {
        double seconds = 0;
        const std::string digits = text.substr(0, text.size() - 1);
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
        // from_chars also accepts "inf" and "nan", hence the isfinite test. The upper limit keeps
        // the product below within what llround can return.
        if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() || !std::isfinite(seconds) ||
            seconds <= 0 || seconds > 1e7)
            throw bad;
        // Rounds to the nearest frame: 5s at 30000/1001 is 149.85 and becomes 150. A time under
        // half a frame becomes 0 and is refused below.
        frames = std::llround(seconds * framesPerSecond(rate));
    } else if (!wholeNumber(text, &frames)) {
        throw bad;
    }
    if (frames < 1 || frames > kMaxDurationFrames) throw bad;
    return int(frames);
}

// Seconds and timecodes count from the composition's start, while a plain number is the frame
// itself: with startFrame 100, "0s", "00:00:00:00" and "100" all name the first frame. The end of
// the composition is not checked here.
int parseTime(const std::string& text, const Timeline& t) {
    const std::string accepted = "a frame number (e.g. 12), seconds with s (e.g. 1.5s) or a timecode HH:MM:SS:FF";
    // Builds the Error without throwing it, so each call site shows its own throw.
    auto fail = [&](const std::string& why) { return Error("time \"" + text + "\" " + why + "; use " + accepted); };
    long long frame = 0;
    if (text.find(':') != std::string::npos) {
        // HH:MM:SS:FF: hours of one or two digits, two for minutes and seconds, two or three frames.
        long long part[4];
        std::size_t begin = 0;
        for (int i = 0; i < 4; ++i) {
            const std::size_t end = i < 3 ? text.find(':', begin) : text.size();
            // A missing colon gives length 0, which fails each width, so the loop throws before
            // begin is computed from npos. A fifth part fails too, as its colon makes the last
            // part too long or not a number.
            const std::size_t length = end == std::string::npos ? 0 : end - begin;
            const bool widthOk = i == 0 ? length >= 1 && length <= 2 : i == 3 ? length >= 2 && length <= 3 : length == 2;
            if (!widthOk || !wholeNumber(text.substr(begin, length), &part[i])) throw fail("is not a time");
            begin = end + 1;
        }
        const long long h = part[0], mi = part[1], s = part[2], f = part[3];
        const int nominal = nominalFps(t.rate);
        if (mi > 59 || s > 59 || f >= nominal) {
            throw fail("is not a timecode at " + formatFrameRate(t.rate) + " fps (minutes and seconds below 60, frames below " +
                       std::to_string(nominal) + ")");
        }
        // Counted at the nominal rate, unlike seconds: at 30000/1001, 00:01:00:00 is 60 * 30 =
        // 1800 frames after the start, while 60s is 1798.2, so 1798.
        frame = t.startFrame + ((h * 60 + mi) * 60 + s) * nominal + f;
    } else if (!text.empty() && text.back() == 's') {
        const std::string digits = text.substr(0, text.size() - 1);
        double seconds = 0;
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
        if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size()) throw fail("is not a time");
        // Comes before the comparisons, since a NaN would pass both of them.
        if (!std::isfinite(seconds)) throw fail("is not a finite time");
        if (seconds < 0) throw fail("is before the composition's start");
        if (seconds > 1e7) throw fail("is too late");
        frame = t.startFrame + std::llround(seconds * framesPerSecond(t.rate));
    } else {
        if (!text.empty() && text[0] == '-') throw fail("is a negative frame");
        if (!wholeNumber(text, &frame)) throw fail("is not a time");
        if (frame < t.startFrame) {
            throw fail("is before the composition's first frame " + std::to_string(t.startFrame));
        }
    }
    if (frame > INT32_MAX / 2) throw fail("is too late");
    return int(frame);
}

// The inverse of the timecode branch in parseTime. At 30000/1001 with start 0, frame 1799 is 59
// seconds and 29 frames: 00:00:59:29. A frame before the start gets a minus sign, and %02lld is a
// minimum width, so frames from 100 up show three digits.
std::string formatTimecode(int frame, const Timeline& t) {
    const int nominal = nominalFps(t.rate);
    long long n = static_cast<long long>(frame) - t.startFrame;
    const bool negative = n < 0;
    if (negative) n = -n;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%02lld:%02lld:%02lld:%02lld", negative ? "-" : "", n / nominal / 3600,
                  n / nominal / 60 % 60, n / nominal % 60, n % nominal);
    return buf;
}

// One frame lasts den ticks of 1/num second, so times stay whole numbers: at 30000/1001 the tenth
// frame after the start is at 10010/30000 s. Narrowing the total relies on the limit in
// checkTimeline.
InDataTime inDataTime(const Timeline& t, int frame) {
    InDataTime time;
    time.timeScale = A_u_long(t.rate.num);
    time.timeStep = t.rate.den;
    time.currentTime = A_long((static_cast<long long>(frame) - t.startFrame) * t.rate.den);
    time.totalTime = A_long(static_cast<long long>(t.durationFrames) * t.rate.den);
    return time;
}

// The same ticks as inDataTime: 150 frames at 30000/1001 are 150150/30000 s.
A_Time timelineDuration(const Timeline& t) {
    return A_Time{A_long(static_cast<long long>(t.durationFrames) * t.rate.den), A_u_long(t.rate.num)};
}

std::vector<int> parseFrameList(const std::string& text, int every, const Timeline& t) { return parseFrames(text, every, t).all(); }

namespace {

struct PatternSpot {
    std::size_t at = 0, length = 0;
    int digits = 0;
    bool percent = false;  // "%%": a literal '%', as printf and ffmpeg's image names have it
};

// "[#...#]", "%d" / "%0Nd" (N of one or two digits) and "%%" in text, left to right.
std::vector<PatternSpot> patternSpots(const std::string& text) {
    std::vector<PatternSpot> spots;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Must be tested before the other '%' forms and skip both characters: "%%d" is a literal
        // '%' followed by the letter d, not a frame number.
        if (text.compare(i, 2, "%%") == 0) {
            spots.push_back(PatternSpot{i, 2, 0, true});
            ++i;
        } else if (text[i] == '[') {
            std::size_t end = i + 1;
            while (end < text.size() && text[end] == '#') ++end;
            // Needs at least one '#' and the closing bracket. Otherwise i stays put and the
            // bracket is ordinary text, so "[[##]" still yields the inner "[##]".
            if (end > i + 1 && end < text.size() && text[end] == ']') {
                spots.push_back(PatternSpot{i, end + 1 - i, int(end - i - 1)});
                i = end;
            }
        } else if (text[i] == '%') {
            if (i + 1 < text.size() && text[i + 1] == 'd') {
                spots.push_back(PatternSpot{i, 2, 0});
                ++i;
                continue;
            }
            std::size_t end = i + 2;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) && end < i + 4) ++end;
            // The scan starts after the '0' and takes at most two digits, so "%04d" and "%012d"
            // match, while "%0d" and "%0123d" stay text. It also keeps the number small enough for
            // stoi.
            if (i + 1 < text.size() && text[i + 1] == '0' && end > i + 2 && end < text.size() && text[end] == 'd') {
                spots.push_back(PatternSpot{i, end + 1 - i, std::stoi(text.substr(i + 2, end - i - 2))});
                i = end;
            }
        }
    }
    return spots;
}

}  // namespace

// "%%" does not count, so a name such as "100%%.png" has no pattern.
bool hasFramePattern(const std::string& text) {
    const std::vector<PatternSpot> spots = patternSpots(text);
    return std::any_of(spots.begin(), spots.end(), [](const PatternSpot& s) { return !s.percent; });
}

namespace {

// Throws unless exactly one spot is a frame number. The "%%" spots are returned along with it,
// because callers have to translate them too.
std::vector<PatternSpot> oneFrameNumber(const std::string& text) {
    std::vector<PatternSpot> spots = patternSpots(text);
    if (std::count_if(spots.begin(), spots.end(), [](const PatternSpot& s) { return !s.percent; }) != 1) {
        throw Error("output name \"" + text + "\" must hold one frame number: [####] (as many # as digits) or %04d");
    }
    return spots;
}

}  // namespace

std::string printfFramePattern(const std::string& text) {
    std::string name;
    std::size_t done = 0;
    // Doubles each single '%' outside a spot, so a printf-style reader does not take it for a
    // conversion: "a%b_[####].png" becomes "a%%b_%04d.png". It starts at done, so call it before
    // done moves on.
    auto literal = [&](std::size_t end) {
        for (std::size_t i = done; i < end; ++i) name += text[i] == '%' ? std::string("%%") : std::string(1, text[i]);
    };
    for (const PatternSpot& spot : oneFrameNumber(text)) {
        literal(spot.at);
        name += spot.percent ? "%%" : spot.digits > 0 ? "%0" + std::to_string(spot.digits) + "d" : std::string("%d");
        done = spot.at + spot.length;
    }
    literal(text.size());
    return name;
}

// Fills in the frame and turns "%%" into one '%': "50%%_[####].png" with frame 7 gives
// "50%_0007.png".
std::string expandFramePattern(const std::string& text, int frame) {
    const std::vector<PatternSpot> spots = oneFrameNumber(text);
    std::string name;
    std::size_t done = 0;
    for (const PatternSpot& spot : spots) {
        name += text.substr(done, spot.at - done);
        std::string number = spot.percent ? "%" : std::to_string(frame);
        // Only pads and does not cut: frame 12345 in "[####]" is written in full.
        if (int(number.size()) < spot.digits) number.insert(0, spot.digits - number.size(), '0');
        name += number;
        done = spot.at + spot.length;
    }
    return name + text.substr(done);
}

// The reverse of expandFramePattern: strips the literal text from both ends of name and reads what
// is left as the frame. A pattern without exactly one frame number gives nullopt and no Error.
std::optional<int> frameOfName(const std::string& pattern, const std::string& name) {
    const std::vector<PatternSpot> spots = patternSpots(pattern);
    const auto number = std::find_if(spots.begin(), spots.end(), [](const PatternSpot& s) { return !s.percent; });
    if (number == spots.end() || std::count_if(spots.begin(), spots.end(), [](const PatternSpot& s) { return !s.percent; }) != 1)
        return std::nullopt;
    // The literal text around the number, as expanded names hold it ("%%" as one '%').
    std::string before, after;
    std::size_t done = 0;
    for (const PatternSpot& spot : spots) {
        // The number's own spot still adds the text in front of it to before; spots after it go to
        // after.
        std::string& part = spot.at <= number->at ? before : after;
        part += pattern.substr(done, spot.at - done);
        if (spot.percent) part += '%';
        done = spot.at + spot.length;
    }
    after += pattern.substr(done);
    // The size test asks for at least one character between the two texts. It also keeps them from
    // overlapping, and the subtraction in the next comparison from wrapping below zero.
    if (name.size() <= before.size() + after.size() || name.compare(0, before.size(), before) != 0 ||
        name.compare(name.size() - after.size(), after.size(), after) != 0)
        return std::nullopt;
    const std::string digits = name.substr(before.size(), name.size() - before.size() - after.size());
    long long frame = 0;
    // The range is checked before the cast to int, so an oversized number is not mistaken for a
    // smaller frame.
    if (digits.size() > 10 || !wholeNumber(digits, &frame) || frame > INT32_MAX) return std::nullopt;
    // Padding included: "f_7.png" is no frame of "f_[####].png".
    if (expandFramePattern(pattern, int(frame)) != name) return std::nullopt;
    return int(frame);
}

}  // namespace hostsim
