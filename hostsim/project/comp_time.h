// Composition time: the frame rate as a rational, frame numbers, the user's time and range texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "aegp_suites.h"

namespace hostsim {

// Frames per second as num/den in lowest terms (30000/1001 for 29.97).
struct FrameRate {
    A_long num = 30;
    A_long den = 1;
};

bool operator==(const FrameRate& a, const FrameRate& b);

// The composition's timeline: frames startFrame .. startFrame + durationFrames - 1.
struct Timeline {
    FrameRate rate;
    int durationFrames = 150;
    int startFrame = 0;
};

// Accepted rates and durations; the limits keep every time of in_data within 32 bits.
constexpr int kMaxDurationFrames = 1000000;
constexpr int kMaxStartFrame = 1000000;

// "30", "24000/1001", "29.97", "23.976", "59.94" (the NTSC rates by their usual short names),
// "12.5". Throws Error naming the text and what is taken; 0, negative and NaN rates are refused.
FrameRate parseFrameRate(const std::string& text);
std::string formatFrameRate(FrameRate rate);  // "30", "30000/1001"
double framesPerSecond(FrameRate rate);
// Throws Error (with context in front) when num or den is not 1 to 1000000 or rate * duration
// does not fit in_data's 32-bit times.
void checkTimeline(const Timeline& timeline, const std::string& context);

// A duration as FRAMES ("150") or SECONDS with 's' ("5s", "2.5s"), rounded to whole frames and at
// least one. Throws Error naming the text.
int parseDuration(const std::string& text, FrameRate rate);

// TIME as a composition frame number ("12"), seconds from the composition's start with 's'
// ("1.5s", nearest frame), or a timecode HH:MM:SS:FF from the start. Throws Error for anything
// else, NaN, or a time before the start; the result may lie after the end (keys may).
int parseTime(const std::string& text, const Timeline& timeline);
// The composition's timecode for a frame, HH:MM:SS:FF from its start.
std::string formatTimecode(int frame, const Timeline& timeline);

// in_data's times of a frame in the composition's timebase: time_scale = rate.num, one frame is
// rate.den ticks, current_time counts from the composition's start.
struct InDataTime {
    A_long currentTime = 0;
    A_long timeStep = 1;
    A_u_long timeScale = 30;
    A_long totalTime = 150;
};
InDataTime inDataTime(const Timeline& timeline, int frame);
// The composition's length as an A_Time (what a null created without a duration lasts).
A_Time timelineDuration(const Timeline& timeline);

// "A-B", "A", and comma lists of both ("0-10,20,30-40"); every K-th frame of each A-B run, counted
// from A. Frames come back in the order given, each once. Throws Error for an empty or reversed
// range, K < 1, or a frame outside the composition (naming its range).
std::vector<int> parseFrameList(const std::string& text, int every, const Timeline& timeline);

// Output names: "[####]" (the frame zero-padded to as many digits as '#'s) or a printf "%0Nd" /
// "%d", and "%%" for a literal '%'. hasFramePattern tells whether text holds a frame number;
// expandFramePattern replaces it and each "%%" (throws Error when it holds none or more than one).
bool hasFramePattern(const std::string& text);
std::string expandFramePattern(const std::string& text, int frame);
// The same name for ffmpeg's image writer: the frame number as %0Nd (%d without digits) and every
// other '%' doubled, as that writer reads a literal one. Throws Error as expandFramePattern does.
std::string printfFramePattern(const std::string& text);
// The frame whose name expandFramePattern(pattern, frame) is name, if any (none when pattern holds
// no frame number or more than one).
std::optional<int> frameOfName(const std::string& pattern, const std::string& name);

}  // namespace hostsim
