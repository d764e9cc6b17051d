// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainViewController.h"

#include "library/EmptyLibraryHint.h"
#include "library/UndoNotice.h"
#include "library/VideoViewerViewController.h"
#include "platform/foundation/Home.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SidePanelController.h"
#include "recordings/DurationBackfill.h"
#include "recordings/LibraryRecovery.h"
#include "recordings/VideoIntake.h"
#include "store/VTCoreDataManager.h"
#include "util/Avenir.h"
#include "util/Dispatch.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {
// Shows the stored videos as a table and keeps the rows in step with the store as videos are
// recorded, recovered, deleted and put back. The table reads m_videos through the data source
// methods, so a change goes into that list first and to the table after it. Loading has two
// stages: viewDidLoad() fetches enough rows for a screen, then startRecovery(), set off by a paint
// of those rows or by a timer, fetches the rest and begins recovery. Callbacks that may outlive
// the controller hold a QPointer to it and do nothing once it is gone.
const QString kCellIdentifier = QStringLiteral("UITableViewCell");
} // namespace

MainViewController::MainViewController(QObject *parent)
    : ViewController(parent)
{ }

MainViewController::~MainViewController() = default;

QString MainViewController::durationText(std::optional<qint64> durationMs)
{
    if (!durationMs || *durationMs < 0)
        return {};
    // Rounds to the nearest second: 59,499 ms gives "0:59" and 59,500 ms gives "1:00". Minutes are
    // not folded into hours, so an hour reads "60:00".
    const qint64 seconds = (*durationMs + 500) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void MainViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    //: The application's name, the list's title.
    setTitle(tr("Vantory"));

    navigationItem()->setBackBarButtonItem(
        new ui::BarButtonItem(tr("Back"), ui::BarButtonItemStyle::Bordered, {}));
    if (ui::NavigationController *nav = navigationController())
        nav->setToolbarHidden(false);

    // Settled before the camera button is made, as the button's state depends on it; capture(),
    // deletion and recovery go by the same value later.
    m_readOnly = platform::Home::isReadOnly();
    QPointer<MainViewController> self(this);
    const ui::Image camera = ui::imageNamed(QStringLiteral("camera.png"));
    auto *cameraItem = new ui::BarButtonItem(camera, camera, ui::BarButtonItemStyle::Plain, [self] {
        if (self)
            self->capture();
    });
    cameraItem->setAccessibilityLabel(tr("Camera"));
    cameraItem->setEnabled(!m_readOnly);
    setToolbarItems({new ui::BarButtonItem(ui::BarButtonSystemItem::FlexibleSpace, {}),
                     cameraItem,
                     new ui::BarButtonItem(ui::BarButtonSystemItem::FlexibleSpace, {})});

    m_tableView = new ui::TableView(ui::bounds(view()), ui::TableViewStyle::Plain, view());
    m_tableView->setObjectName(QStringLiteral("videoTable"));
    m_tableView->setAccessibleName(tr("Videos"));
    m_tableView->setAccessibleDescription(tr("Return opens a video, Delete deletes it"));
    m_tableView->setDelegate(this);
    m_tableView->setDataSource(this);
    m_tableView->show();
    m_emptyHint = new EmptyLibraryHint(view());
    m_emptyHint->setGeometry(ui::bounds(view()));
    // Hidden until the queued step of fetchVideos() knows whether there are rows; shown now, it
    // could flash over a library that has some.
    m_emptyHint->hide();

    const ui::Image menuImage = ui::imageNamed(QStringLiteral("menu.png"));
    auto *menuItem
        = new ui::BarButtonItem(menuImage, menuImage, ui::BarButtonItemStyle::Plain, [self] {
              if (!self)
                  return;
              if (ui::SidePanelController *container = ui::SidePanelController::enclosing(self))
                  container->showLeftPanelAnimated(true);
          });
    menuItem->setAccessibilityLabel(tr("Menu"));
    navigationItem()->setLeftBarButtonItem(menuItem);

    // A run that ended while a deletion could still be undone: that deletion stands.
    if (!m_readOnly)
        DeletionTrash::emptyAtLaunch();
    m_videoFinished = VideoIntake::observeFinishedVideos(this, [self] {
        if (self)
            self->reloadVideos();
    });

    // The launch fetches the rows a screen can show, so that it does not grow with the
    // library; the rest follows once the list has been painted (completeVideos).
    const int screenPt = std::max(ui::bounds(view()).height(), 1200);
    // A height of 1200 gives 1200 / 100 + 2 = 14 rows. The 2 make up for the remainder of the
    // division and for a row cut by the edge.
    fetchVideos(screenPt / kRowHeightPt + 2);
    // Recovery starts once the list is on screen, as its own fetch would hold up the first
    // paint; a list that is never painted starts it a little later all the same.
    m_paintWatched = m_tableView->viewport();
    m_paintWatched->installEventFilter(this);
    QTimer::singleShot(kRecoveryFallbackMs, this, &MainViewController::startRecovery);
}

// Reached from the paint filter and from the fallback timer, and several paints may queue a call
// before the first one runs. The flag lets a single call through.
void MainViewController::startRecovery()
{
    if (m_recoveryStarted)
        return;
    m_recoveryStarted = true;
    if (m_paintWatched)
        m_paintWatched->removeEventFilter(this);
    // Comes before the read-only return below, so a library that cannot be written to still gets
    // its whole list.
    completeVideos();
    // The store could not be used and was set aside: say so, as the library now fills
    // again from the movies.
    if (const QString aside = VTCoreDataManager::sharedDataManager()->movedAsideStoreName();
        !aside.isEmpty()) {
        auto *alert = new ui::AlertView(
            tr("Library Rebuilt"),
            tr("The library could not be read and was set aside as \"%1\" in Documents. "
               "Your videos are being listed again from their files.")
                .arg(aside),
            tr("OK"),
            {},
            this);
        alert->show();
    }
    if (m_readOnly) {
        // Browsed as it is: no recovery, no thumbnail, no record is written to it.
        qInfo("the library is on a read-only disk: recording and deleting are off");
        auto *alert = new ui::AlertView(
            tr("Read-Only Library"),
            tr("This library is on a disk that cannot be written to. You can watch and share "
               "its videos, but not record or delete them here."),
            tr("OK"),
            {},
            this);
        alert->show();
        return;
    }
    // No store at all, not even a fresh one: recording still works, but nothing will be
    // listed. Told now, before anything is recorded.
    if (const QString reason = VTCoreDataManager::sharedDataManager()->storeUnavailableReason();
        !reason.isEmpty()) {
        auto *alert = new ui::AlertView(
            tr("Recordings Will Not Be Listed"),
            tr("The library in Documents cannot be opened or made anew (%1). Videos you record "
               "are kept in Documents but will not appear in this list.")
                .arg(reason),
            tr("OK"),
            {},
            this);
        alert->show();
    }
    // One read of the library for both: each read of ten thousand records is a few
    // megabytes of copies.
    const auto videos = Video::all();
    if (!videos)
        return; // no store: nowhere to recover into
    QPointer<MainViewController> self(this);
    // Each callback refetches the whole list rather than patching it, so it does not matter which
    // of the two jobs reports first.
    LibraryRecovery::recoverAtLaunch(this, *videos, [self] {
        if (self)
            self->reloadVideos();
    });
    DurationBackfill::fillMissingDurations(this, *videos, [self] {
        if (self)
            self->reloadVideos();
    });
}

bool MainViewController::eventFilter(QObject *watched, QEvent *event)
{
    // fetchVideos() fills m_videos at once but reloads the table a turn later. A paint in between,
    // with the table's count still behind the list's, must not count as the list being on screen.
    // An empty library matches at 0 and passes with its first paint.
    if (event->type() == QEvent::Paint && !m_recoveryStarted && watched == m_paintWatched
        && m_tableView && m_tableView->numberOfRowsInSection(0) == m_videos.size()) {
        // After this paint has reached the screen.
        QPointer<MainViewController> self(this);
        runOnMainQueue([self] {
            if (self)
                self->startRecovery();
        });
    }
    // The paint is only observed: returning true here would swallow it and leave the viewport
    // undrawn.
    return ViewController::eventFilter(watched, event);
}

void MainViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The rotation step does the fitting here too. It uses neither argument and simply gives the
    // table and the hint the view's current bounds.
    willAnimateRotationToInterfaceOrientation(interfaceOrientation(), kRefitDurationS);
}

void MainViewController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation, double)
{
    if (m_tableView)
        m_tableView->setFrame(ui::bounds(view()));
    if (m_emptyHint)
        m_emptyHint->setGeometry(ui::bounds(view()));
}

void MainViewController::updateEmptyHint()
{
    if (!m_emptyHint)
        return;
    m_emptyHint->setVisible(m_videos.isEmpty());
    // The table is a sibling under the same view, so the hint is brought to the front whenever it
    // is to be seen.
    if (m_videos.isEmpty())
        m_emptyHint->raise();
}

void MainViewController::reloadVideos()
{
    // With a limit of 0 the list is not marked as partial, so a completeVideos() still waiting for
    // its turn finds nothing to do.
    fetchVideos(0);
}

void MainViewController::fetchVideos(int limit)
{
    const std::optional<QList<VideoPtr>> fetched
        = Video::allSortedByKey(QStringLiteral("date"), false, limit);
    // A failed fetch leaves an empty list, and the hint then shows as it does for a library
    // without videos.
    m_videos = fetched.value_or(QList<VideoPtr>());
    // A full batch is taken for one that was cut off: with a limit of 14, 13 records are the whole
    // library, while 14 may not be. A library of exactly 14 costs one more fetch in
    // completeVideos() and nothing else.
    m_partial = fetched && limit > 0 && m_videos.size() == limit;
    m_removedWhilePartial.clear();
    QPointer<MainViewController> self(this);
    // Until this runs, the table may still ask for rows of the old list; cellForRowAtIndexPath()
    // checks the range for that reason.
    runOnMainQueue([self] {
        if (self && self->m_tableView) {
            self->m_tableView->reloadSections({0}, ui::TableViewRowAnimation::Top);
            self->updateEmptyHint();
        }
    });
}

void MainViewController::completeVideos()
{
    if (!m_partial || !m_tableView)
        return;
    // After the rows' slide-in: a reload would cut it short.
    if (m_tableView->isAnimatingRows()) {
        // Looks again after a fifth of the animation time until the rows are at rest. Each try
        // checks m_partial afresh, so a full reload in the meantime ends the retries.
        QTimer::singleShot(ui::TableView::kRowAnimationMs / 5, this, [this] { completeVideos(); });
        return;
    }
    const std::optional<QList<VideoPtr>> fetched
        = Video::allSortedByKey(QStringLiteral("date"), false);
    // Unlike in fetchVideos(), a failure here keeps the rows already listed, and the list stays
    // marked as partial.
    if (!fetched)
        return;
    m_videos = *fetched;
    // Without this, a record fetched before its deletion has reached the store would bring the
    // deleted row back.
    for (const VideoPtr &removed : std::as_const(m_removedWhilePartial))
        m_videos.removeOne(removed);
    m_removedWhilePartial.clear();
    m_partial = false;
    // The rows on the screen stay where they are; the rest extends the list below them.
    m_tableView->reloadData();
}

void MainViewController::capture()
{
    // The disabled button does not cover every way in: capture() is public, so the read-only state
    // is checked here as well. Without a factory there is nothing to present.
    if (!m_captureScreenFactory || m_readOnly)
        return;
    ui::ViewController *screen = m_captureScreenFactory();
    screen->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    presentViewController(screen, true, [] { qInfo("COMPLETED"); });
}

int MainViewController::numberOfRowsInSection(ui::TableView *, int)
{
    return int(m_videos.size());
}

ui::TableViewCell *MainViewController::cellForRowAtIndexPath(ui::TableView *tableView,
                                                             const ui::IndexPath &indexPath)
{
    ui::TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell = new ui::TableViewCell(ui::TableViewCellStyle::Subtitle, kCellIdentifier);
    // A row outside the list gets the cell as it is, not a null pointer.
    if (indexPath.row < 0 || indexPath.row >= m_videos.size())
        return cell;
    const VideoPtr &video = m_videos.at(indexPath.row);
    cell->textLabel()->setText(video->comment());
    cell->textLabel()->setFont(avenirMediumWithSize(17));
    // Stored with the record: painting a row never opens its movie.
    if (ui::Label *detail = cell->detailTextLabel()) {
        detail->setText(durationText(video->durationMs()));
        detail->setFont(avenirMediumWithSize(14));
    }

    ui::Image thumbnail;
    const QString thumbnailUrl = video->thumbnailUrl();
    if (!thumbnailUrl.isEmpty()) {
        if (const std::optional<QString> path = platform::Home::resolveInDocuments(thumbnailUrl))
            thumbnail = ui::Image::withContentsOfFile(*path);
    }
    // Set even when no thumbnail was found: the cell may be a reused one, and the empty image
    // replaces the picture of the row it showed before.
    cell->imageView()->setImage(thumbnail);
    return cell;
}

void MainViewController::commitEditingStyle(ui::TableView *tableView,
                                            ui::TableViewCellEditingStyle style,
                                            const ui::IndexPath &indexPath)
{
    if (m_readOnly || style != ui::TableViewCellEditingStyle::Delete || indexPath.row < 0
        || indexPath.row >= m_videos.size())
        return;
    // A copy, not a reference into the list as in cellForRowAtIndexPath(): the entry is removed
    // below while the video is still needed.
    const VideoPtr video = m_videos.at(indexPath.row);
    // One deletion can be taken back at a time: the one before stands from here on.
    if (m_undoNotice)
        m_undoNotice->dismiss();
    // One m_deletion serves every notice, so the old notice is closed before the new video goes
    // in. A stand() coming from the old notice after this point would settle the new deletion
    // instead.
    m_deletion.remove(video, indexPath.row);
    // Taken out before the table is told, because the table gets its row count from m_videos.
    m_videos.removeAt(indexPath.row);
    if (m_partial)
        m_removedWhilePartial.append(video);
    tableView->deleteRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Automatic);
    updateEmptyHint();

    QPointer<MainViewController> self(this);
    m_undoNotice = UndoNotice::show(view(), tr("Video deleted"), [self](bool undone) {
        if (!self)
            return;
        if (undone)
            self->undoDeletion();
        else
            self->m_deletion.stand();
    });
}

// Takes two passes when called while the notice shows. The first only hands over to the notice,
// whose callback calls this method again with undone set; the second finds no visible notice and
// restores the video. When the user undoes from the notice itself, only the second pass is needed.
void MainViewController::undoDeletion()
{
    if (m_undoNotice && m_undoNotice->isVisible()) {
        m_undoNotice->undo(); // comes back here with the notice gone
        return;
    }
    const std::optional<UndoableDeletion::Restored> restored = m_deletion.undo();
    // Nothing was left to take back, so the list and the table stay as they are.
    if (!restored)
        return;
    // The list may have been fetched anew since the deletion and be shorter: a video from row 9
    // goes to the end, row 5, of a list of five.
    const int row = int(qBound(qsizetype(0), qsizetype(restored->row), m_videos.size()));
    m_videos.insert(row, restored->video);
    if (m_tableView)
        m_tableView->insertRowsAtIndexPaths({ui::IndexPath::forRow(row)},
                                            ui::TableViewRowAnimation::Automatic);
    updateEmptyHint();
}

void MainViewController::didSelectRowAtIndexPath(ui::TableView *tableView,
                                                 const ui::IndexPath &indexPath)
{
    // Done before the range check, so that a row does not stay highlighted even when no viewer
    // opens for it.
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= m_videos.size())
        return;
    auto *viewer = new VideoViewerViewController;
    viewer->setVideo(m_videos.at(indexPath.row));
    viewer->setShareSheetExtras(m_shareExtras);
    viewer->setHidesBottomBarWhenPushed(true);
    // The viewer is made without a parent. With no navigation controller to push it on, it would
    // be left over, so it is deleted here.
    if (ui::NavigationController *nav = navigationController())
        nav->pushViewController(viewer, true);
    else
        viewer->deleteLater();
}
