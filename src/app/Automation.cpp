// SPDX-License-Identifier: GPL-3.0-or-later
#include "Automation.h"

#include "AppDelegate.h"

#include "capture/VideoViewController.h"
#include "library/MainViewController.h"
#include "platform/foundation/Home.h"
#include "platform/media/capture/CameraSource.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace automation {

namespace {

// Drives the real screens from a timer, looking at their state on each tick instead of being told
// of changes. The recording run is a small state machine that moves on only when the list or the
// capture screen is ready for the next step; the deletion run waits for a first row and acts once.
// Each timer is a child of the delegate and ends with it.
constexpr int kPollMs = 50;

void say(const char *what)
{
    // Shared by both runs and started by the first message, so that line reads about 0 ms and
    // later ones count from it, not from the start of the process.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    std::fprintf(
        stderr, "automation: %s at %lld ms\n", what, static_cast<long long>(clock.elapsed()));
    std::fflush(stderr);
}

} // namespace

void recordAfterLaunch(AppDelegate *delegate, double seconds, double pauseAfterSeconds)
{
    say("launched");
    // Polled: the steps wait on what the screens show, not on their timing.
    auto *timer = new QTimer(delegate);
    timer->setInterval(kPollMs);
    enum class Step { OpenCamera, StartRecording, Recording, Done };
    // Held through shared pointers because the lambda captures by copy and cannot change its
    // copies; what they point to carries over from tick to tick.
    auto step = std::make_shared<Step>(Step::OpenCamera);
    auto elapsed = std::make_shared<QElapsedTimer>();
    auto pauseAtS = std::make_shared<double>(pauseAfterSeconds);
    QObject::connect(timer, &QTimer::timeout, delegate, [=] {
        MainViewController *list = delegate->mainViewController();
        if (!list || !list->isViewLoaded())
            return;
        // Null while nothing, or some other screen, is presented, so the later steps check it on
        // each tick.
        auto *camera = qobject_cast<VideoViewController *>(list->presentedViewController());
        switch (*step) {
        case Step::OpenCamera:
            // A library on a read-only disk is browsed and played only.
            if (platform::Home::isReadOnly()) {
                std::fprintf(stderr,
                             "automation: recording is off, %d videos listed\n",
                             list->numberOfRowsInSection(list->tableView(), 0));
                say("not recording");
                *step = Step::Done;
                timer->stop();
            } else if (!list->presentedViewController()) {
                list->capture();
                *step = Step::StartRecording;
            }
            break;
        case Step::StartRecording:
            // The screen can be up before its camera delivers, so the click waits until capturing
            // has begun.
            if (camera && camera->controls().recordButton() && camera->videoCamera()
                && camera->videoCamera()->isCapturing()) {
                camera->controls().recordButton()->click();
                // Both the pause and the stop count from this click, time spent paused included:
                // with 10 seconds and a pause after 4, recording pauses at the first tick from
                // 4000 ms and stops at the first from 10000 ms.
                elapsed->start();
                say("recording started");
                *step = Step::Recording;
            }
            break;
        case Step::Recording:
            if (camera && *pauseAtS > 0 && elapsed->elapsed() >= qint64(*pauseAtS * 1000)) {
                camera->controls().pauseButton()->click();
                std::fprintf(stderr,
                             "automation: movie time at the pause %lld us\n",
                             static_cast<long long>(camera->controls().recordingTimeUs()));
                // A negative value fails the test above, so the pause button is clicked once.
                say("recording paused");
                *pauseAtS = -1;
            }
            // Not an else: when the pause and the stop fall due in the same tick, both clicks
            // happen, the pause first.
            if (camera && elapsed->elapsed() >= qint64(seconds * 1000)) {
                camera->controls().recordButton()->click();
                say("recording stopped");
                *step = Step::Done;
                timer->stop();
            }
            break;
        case Step::Done:
            break;
        }
    });
    timer->start();
}

void deleteTopRowAfterLaunch(AppDelegate *delegate)
{
    auto *timer = new QTimer(delegate);
    timer->setInterval(kPollMs);
    QObject::connect(timer, &QTimer::timeout, delegate, [delegate, timer] {
        MainViewController *list = delegate->mainViewController();
        if (!list || !list->isViewLoaded() || !list->tableView()
            || list->tableView()->numberOfRowsInSection(0) == 0)
            return;
        // Stopped before deleting, so that a single row goes and no later tick tries again, even
        // when no notice appears.
        timer->stop();
        list->tableView()->showDeleteConfirmationForRowAtIndexPath(ui::IndexPath::forRow(0), false);
        list->tableView()->commitDeleteConfirmation();
        if (list->undoNotice())
            say("deleted");
    });
    timer->start();
}

} // namespace automation
