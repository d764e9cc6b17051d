// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Activity.h"
#include "platform/ui/ViewController.h"
#include "store/Video.h"

#include <QUrl>

#include <functional>
#include <memory>

namespace media {
class MoviePlayer;
}
namespace ui {
class Label;
}

// What the share sheet offers of the application's own: its activities, and item
// providers placed before the viewer's items (the caption text and the movie). Made anew
// for every sheet, by whoever built the viewer.
struct ShareSheetExtras
{
    ui::ActivityItems leadingItems;
    QList<ui::ActivityPtr> activities;
};
using ShareSheetExtrasFactory = std::function<ShareSheetExtras()>;

// Plays one recording with its caption under the player and shares it through the share
// sheet. Pushed by the list with the record set; the record is only read here.
class VideoViewerViewController : public ui::ViewController
{
    Q_OBJECT
public:
    explicit VideoViewerViewController(QObject *parent = nullptr);
    ~VideoViewerViewController() override;

    VideoPtr video() const { return m_video; }
    void setVideo(const VideoPtr &video) { m_video = video; }
    media::MoviePlayer *moviePlayer() const { return m_moviePlayer.get(); }
    ui::Label *comment() const { return m_comment; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotate() const override { return true; }
    ui::InterfaceOrientationMask supportedInterfaceOrientations() const override
    {
        return ui::InterfaceOrientationMask::AllButUpsideDown;
    }
    void willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation orientation,
                                                   double durationS) override;

    // The share button's action: the share sheet for the movie, over this screen.
    void share();
    // The application's part of the sheet; without it the sheet offers the system's alone.
    void setShareSheetExtras(ShareSheetExtrasFactory extras) { m_shareExtras = std::move(extras); }

    // The movie's file URL, or an empty URL when the record's path would leave Documents/.
    QUrl movieUrl() const;

private:
    VideoPtr m_video;
    std::unique_ptr<media::MoviePlayer> m_moviePlayer;
    ui::Label *m_comment = nullptr;
    ShareSheetExtrasFactory m_shareExtras;
};
