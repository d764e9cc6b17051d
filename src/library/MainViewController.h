// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/UndoNotice.h"
#include "library/VideoViewerViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "recordings/UndoableDeletion.h"
#include "store/Video.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class EmptyLibraryHint;

// The home screen: every stored recording, newest first, with its thumbnail and caption.
// The menu button reveals the settings panel, the camera button opens the capture screen,
// a row opens the viewer, and a swipe deletes a recording with its files.
class MainViewController : public ui::ViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeightPt = 100;
    static constexpr double kRefitDurationS = 0.2;
    static constexpr int kRecoveryFallbackMs = 1000;

    explicit MainViewController(QObject *parent = nullptr);
    ~MainViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation orientation,
                                                   double durationS) override;
    bool shouldAutorotate() const override { return true; }
    ui::InterfaceOrientationMask supportedInterfaceOrientations() const override
    {
        return ui::InterfaceOrientationMask::AllButUpsideDown;
    }

    // What the camera button presents, and what every viewer the list opens offers on its
    // share sheet; handed in by whoever builds the list.
    using CaptureScreenFactory = std::function<ui::ViewController *()>;
    void setCaptureScreenFactory(CaptureScreenFactory factory)
    {
        m_captureScreenFactory = std::move(factory);
    }
    void setShareSheetExtras(ShareSheetExtrasFactory extras) { m_shareExtras = std::move(extras); }

    // Refetches the records now and reloads the table on a later turn of the main queue.
    void reloadVideos();
    void capture();

    int numberOfRowsInSection(ui::TableView *tableView, int section) override;
    ui::TableViewCell *cellForRowAtIndexPath(ui::TableView *tableView,
                                             const ui::IndexPath &indexPath) override;
    bool canEditRowAtIndexPath(ui::TableView *, const ui::IndexPath &) override
    {
        return !m_readOnly;
    }
    void commitEditingStyle(ui::TableView *tableView,
                            ui::TableViewCellEditingStyle style,
                            const ui::IndexPath &indexPath) override;
    double heightForRowAtIndexPath(ui::TableView *, const ui::IndexPath &) override
    {
        return kRowHeightPt;
    }
    bool shouldIndentWhileEditingRowAtIndexPath(ui::TableView *, const ui::IndexPath &) override
    {
        return true;
    }
    void didSelectRowAtIndexPath(ui::TableView *tableView, const ui::IndexPath &indexPath) override;

    ui::TableView *tableView() const { return m_tableView; }
    const QList<VideoPtr> &videos() const { return m_videos; }
    void setVideos(const QList<VideoPtr> &videos) { m_videos = videos; }

    // While a deletion can be taken back: its notice; null otherwise.
    UndoNotice *undoNotice() const { return m_undoNotice; }
    // Puts the last deletion back (files, record, row) while its notice shows.
    void undoDeletion();
    // Shown instead of the table while there are no rows.
    EmptyLibraryHint *emptyHint() const { return m_emptyHint; }
    // "m:ss" for a row's secondary text; empty when the length is not known.
    static QString durationText(std::optional<qint64> durationMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startRecovery();
    void fetchVideos(int limit);
    void completeVideos();
    void updateEmptyHint();

    ui::TableView *m_tableView = nullptr;
    EmptyLibraryHint *m_emptyHint = nullptr;
    QPointer<UndoNotice> m_undoNotice;
    UndoableDeletion m_deletion; // the one whose notice shows
    bool m_recoveryStarted = false;
    bool m_readOnly = false;
    QPointer<QWidget> m_paintWatched; // the table's viewport until recovery starts
    QList<VideoPtr> m_videos;
    bool m_partial = false; // m_videos holds the newest records only, the rest to come
    // Deleted from a partial list; the store may still hold them for a turn.
    QList<VideoPtr> m_removedWhilePartial;
    platform::NotificationObserver m_videoFinished;
    CaptureScreenFactory m_captureScreenFactory;
    ShareSheetExtrasFactory m_shareExtras;
};
