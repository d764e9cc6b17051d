// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QSize>

struct AVCodecContext;

namespace media {

// libx264's speed presets, fastest first.
inline constexpr const char *kX264Presets[]
    = {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium"};

// The cores this process may run on (its affinity, which taskset or a container sets),
// not the machine's.
int usableCores();

// Threads for libx264, each encoding frames of its own: one per usable core, few enough
// that the frames they hold back stay a few.
int x264Threads();

// The best preset that encodes movies of this size and rate in real time with room to
// spare on the cores at hand: measured once per size and rate, on first use, by timing
// a few frames of camera-like pictures at each preset from superfast up, and lowered
// for later movies when one could not keep up. Any thread; the first call blocks for the
// measurement (about a second on two cores), which a movie's start never does.
QByteArray chooseX264Preset(QSize size, int fps);

// What a movie starting now takes: the measured choice, or superfast while none has been
// made; never waits for a measurement.
QByteArray currentX264Preset(QSize size, int fps);

// Has chooseX264Preset measured on a thread of its own, after any measurement asked for
// before; returns at once.
void prepareX264Preset(QSize size, int fps);
// Ends the measurements prepared, the one under way at its next frame, without choosing
// from it: an application that quits never waits for one. Called as the application
// object goes; later preparations measure again.
void endX264Measurements();

// A movie at this preset fell behind (frames dropped): later movies take the next faster.
void x264FellBehind(QSize size, int fps, const QByteArray &preset);

// The real-time settings every H.264 encoder of ours opens with; options a fallback
// encoder does not know are left at its defaults. False when one was refused.
bool applyH264Options(AVCodecContext *codec, const QByteArray &preset, int threads);

} // namespace media
