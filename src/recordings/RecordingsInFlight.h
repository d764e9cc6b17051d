// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The movies this run is recording or has recorded: each belongs to a recording session,
// which announces it, and never to the recovery of what an earlier run left. A movie stays
// in the set for the rest of the run, since its announcement and its record may come
// after a scan of Documents/ has read the store. Any thread.
class RecordingsInFlight
{
public:
    RecordingsInFlight() = delete;

    // Before the movie's file is created, so that no scan sees it as unclaimed.
    static void add(const QString &moviePath);
    static bool contains(const QString &moviePath);
};
