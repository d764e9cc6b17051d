// SPDX-License-Identifier: GPL-3.0-or-later
#include "VideoViewerViewController.h"

#include "platform/foundation/Home.h"
#include "platform/media/play/MoviePlayer.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "util/Avenir.h"

#include <QDebug>
#include <QWidget>

namespace {

// Lays out a movie player with a caption below it and offers the movie for sharing. viewDidLoad()
// builds the widgets from the record that is set by then, and
// willAnimateRotationToInterfaceOrientation() is the one place that fits them to the window later:
// before appearing, on rotation and on return from full screen. Playing and sharing both take the
// file address from movieUrl(), which works it out anew on each call.
constexpr int kBelowPlayerPt = 120;
// A landscape window is short: the caption alone stays below, so the picture is not a strip.
constexpr int kBelowPlayerLandscapePt = 40;
constexpr int kCaptionGapPt = 10;

} // namespace

VideoViewerViewController::VideoViewerViewController(QObject *parent)
    : ui::ViewController(parent)
{ }

VideoViewerViewController::~VideoViewerViewController()
{
    // The player goes before the view that shows its picture.
    m_moviePlayer.reset();
}

QUrl VideoViewerViewController::movieUrl() const
{
    // An empty URL stands for both a missing record and a path that does not resolve, so callers
    // cannot tell the two apart.
    if (!m_video)
        return {};
    const std::optional<QString> path = platform::Home::resolveInDocuments(m_video->fileUrl());
    return path ? QUrl::fromLocalFile(*path) : QUrl();
}

void VideoViewerViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    QWidget *root = view();
    ui::setBackgroundColor(root, Qt::white);
    const QRect bounds = ui::bounds(root);
    const int width = bounds.width();
    const int height = bounds.height();

    // The button is added with or without a record, which is why share() checks for one itself.
    // The QPointer turns a press after this controller is gone into nothing.
    navigationItem()->setRightBarButtonItem(
        new ui::BarButtonItem(ui::BarButtonSystemItem::Action, [self = QPointer(this)] {
            if (self)
                self->share();
        }));

    // Starts at the place the later layout gives it in an upright window: for a height of 568, 568
    // - 120 + 10 = 458.
    m_comment = new ui::Label(QRect(5, height - kBelowPlayerPt + kCaptionGapPt, 310, 22), root);
    m_comment->setFont(avenirMediumWithSize(17));
    ui::addSubview(root, m_comment);

    // The player is built only here, so setVideo() has to come before the view loads. A record set
    // later would change what share() sends, but not what plays.
    if (m_video) {
        // A path that would leave Documents/ gives the player nothing: it shows it cannot play.
        m_moviePlayer = std::make_unique<media::MoviePlayer>(movieUrl());
        m_moviePlayer->setShouldAutoplay(false);
        QWidget *playerView = m_moviePlayer->view();
        ui::setFrame(playerView, QRect(0, 0, width, height - kBelowPlayerPt));
        ui::addSubview(root, playerView);
        // Back from full screen the window may have turned: lay out for what it is now.
        connect(m_moviePlayer.get(),
                &media::MoviePlayer::fullscreenChanged,
                this,
                [this](bool fullscreen) {
                    // Entering full screen needs no layout here; only the way back does, and at
                    // once, hence the duration of 0.
                    if (!fullscreen)
                        willAnimateRotationToInterfaceOrientation(interfaceOrientation(), 0.0);
                });
        m_moviePlayer->prepareToPlay();
        m_comment->setText(m_video->comment());
        // The caption names the player for a screen reader.
        m_comment->setBuddy(playerView);
        playerView->setAccessibleName(m_video->comment().isEmpty() ? tr("Movie")
                                                                   : m_video->comment());
        playerView->setAccessibleDescription(
            tr("Space plays and pauses, Left and Right seek 5 seconds, F toggles full screen"));
    }
}

void VideoViewerViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    // viewDidLoad() placed everything with the upright reserve of 120; this corrects it for a wide
    // window.
    willAnimateRotationToInterfaceOrientation(interfaceOrientation(), 0.2);
}

void VideoViewerViewController::viewDidAppear(bool animated)
{
    ui::ViewController::viewDidAppear(animated);
    // The player's keys work at once, without a Tab to it first.
    if (m_moviePlayer && m_moviePlayer->view())
        m_moviePlayer->view()->setFocus(Qt::OtherFocusReason);
}

// Picks the layout from the view's real bounds; the orientation is only passed on to the base
// class. A view of 320 x 568 reserves 120, so the player is 448 high and the caption sits at 458.
// One of 568 x 320 reserves 40, which gives 280 and 290.
void VideoViewerViewController::willAnimateRotationToInterfaceOrientation(
    ui::InterfaceOrientation orientation, double durationS)
{
    ui::ViewController::willAnimateRotationToInterfaceOrientation(orientation, durationS);
    if (!isViewLoaded())
        return;
    const QRect bounds = ui::bounds(view());
    const int below = bounds.width() > bounds.height() ? kBelowPlayerLandscapePt : kBelowPlayerPt;
    int playerHeight = bounds.height() - below;
    // In full screen the player's frame is left alone, while the caption still moves to where it
    // belongs afterwards.
    if (m_moviePlayer && m_moviePlayer->view() && !m_moviePlayer->isFullscreen()) {
        QWidget *playerView = m_moviePlayer->view();
        ui::setFrame(playerView, QRect(playerView->pos(), QSize(bounds.width(), playerHeight)));
        // Read back so that the caption follows the height the widget really took, should it
        // differ from the one asked for.
        playerHeight = playerView->height();
    }
    if (m_comment) {
        const QRect caption = m_comment->geometry();
        m_comment->setFrame(
            QRect(caption.x(), playerHeight + kCaptionGapPt, caption.width(), caption.height()));
    }
}

void VideoViewerViewController::share()
{
    if (!m_video) {
        qInfo() << "share: no video to share";
        return;
    }
    // Calling an empty std::function throws, so a viewer without a factory gets empty extras
    // instead.
    ShareSheetExtras extras = m_shareExtras ? m_shareExtras() : ShareSheetExtras {};
    // The extras' items stay in front, and the text and the movie are appended after them.
    ui::ActivityItems items = std::move(extras.leadingItems);
    items << tr("Check out this video I made with Vantory") << movieUrl();
    auto *sheet = new ui::ActivityViewController(std::move(items), std::move(extras.activities));
    sheet->setSubject(m_video->comment());
    sheet->setExcludedActivityTypes({ui::ActivityType::PostToFacebook,
                                     ui::ActivityType::PostToWeibo,
                                     ui::ActivityType::PostToTwitter,
                                     ui::ActivityType::AssignToContact,
                                     ui::ActivityType::Print,
                                     ui::ActivityType::CopyToPasteboard});
    // Captures nothing of this controller, so it may run after the viewer is gone.
    sheet->setCompletionHandler([](const QString &activityType, bool completed) {
        qInfo().noquote() << QStringLiteral(" activityType: %1")
                                 .arg(activityType.isEmpty() ? QStringLiteral("(null)")
                                                             : activityType);
        qInfo().noquote() << QStringLiteral(" completed: %1").arg(completed ? 1 : 0);
    });
    presentViewController(sheet, true);
}
