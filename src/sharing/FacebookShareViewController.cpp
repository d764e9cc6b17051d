// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/FacebookShareViewController.h"

#include "platform/facebook/GraphRequest.h"
#include "platform/facebook/Session.h"
#include "platform/foundation/Home.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "util/Avenir.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QWidget>

namespace {

// Posts one movie to Facebook, with the delegate supplying the file and message and hearing the
// outcome. Post runs dismiss, which goes to shareVideo directly when the session may publish, or
// else through a permission request or login whose handler calls it. A failure before the upload
// ends in postNotStarted, which keeps the composer open for another try. A failure from shareVideo
// onwards raises an alert and is reported to the delegate as a cancel. m_uploadStarted divides the
// two stages and is never reset, so a composer uploads at most once.
Q_LOGGING_CATEGORY(lcShare, "vantory.sharing")

// The movie to send, only from the application's own Documents/.
std::optional<QString> movieFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = url.toLocalFile();
    const auto resolved = platform::Home::resolveInDocuments(platform::Home::relativeToHome(path));
    // The path is rebuilt inside Documents and must still lead to the same file as the one given.
    // Canonical paths are compared so that links and ".." cannot make two different files look
    // alike.
    if (!resolved
        || QFileInfo(*resolved).canonicalFilePath() != QFileInfo(path).canonicalFilePath())
        return std::nullopt;
    const QFileInfo info(*resolved);
    // canonicalFilePath is empty for a file that does not exist, so two missing files would pass
    // the comparison above; this test turns them away.
    if (!info.isFile() || !info.isReadable())
        return std::nullopt;
    return *resolved;
}

} // namespace

FacebookShareViewController::FacebookShareViewController(QObject *parent)
    : ui::ViewController(parent)
{ }

FacebookShareViewController::~FacebookShareViewController() = default;

// The delegate interface is not itself a QObject, so the cast looks at the real object behind it.
// The flag is needed because a null QPointer alone cannot tell a delegate that was never a QObject
// from one since destroyed.
void FacebookShareViewController::setDelegate(FacebookShareViewControllerDelegate *delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = !m_delegateObject.isNull();
}

FacebookShareViewControllerDelegate *FacebookShareViewController::delegate() const
{
    // A destroyed QObject delegate reads as null here. One that is not a QObject cannot be
    // tracked, so its owner must call setDelegate(nullptr) before it goes.
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

std::pair<QString, QString>
FacebookShareViewController::titleAndDescription(const QString &typedTitle, const QString &message)
{
    // With "Party" and "Hi" the title is "Party" and the description is "Party", a blank line,
    // then "Hi". With no title, a stock title is used and the description is just "Hi".
    if (typedTitle.isEmpty())
        return {tr("Vantory Video"), message};
    // Both texts go in through one arg call, so a "%2" typed in the title stays as typed instead
    // of being replaced by the message.
    return {typedTitle, QStringLiteral("%1\n\n%2").arg(typedTitle, message)};
}

void FacebookShareViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    QWidget *root = view();
    ui::setBackgroundColor(root, Qt::white);
    setTitle(tr("Post to Facebook"));

    QPointer<FacebookShareViewController> self(this);
    m_postButton = new ui::BarButtonItem(tr("Post"), ui::BarButtonItemStyle::Bordered, [self] {
        if (self)
            self->dismiss(self->m_postButton);
    });
    navigationItem()->setRightBarButtonItem(m_postButton);
    // Created with an empty action because the real one captures the button's own pointer, which
    // exists only after this line.
    auto *cancelButton = new ui::BarButtonItem(tr("Cancel"), ui::BarButtonItemStyle::Bordered, {});
    cancelButton->setToolTip(ui::withShortcut(tr("Cancel"), tr("Escape")));
    cancelButton->setAction([self, cancelButton] {
        if (self)
            self->cancel(cancelButton);
    });
    navigationItem()->setLeftBarButtonItem(cancelButton);

    m_titleField = new ui::TextField(QRect(10, 10, 300, 30), root);
    m_titleField->setFont(avenirMediumWithSize(18));
    m_titleField->setPlaceholder(tr("Video Title"));
    m_titleField->setAccessibleName(tr("Video Title"));
    m_titleField->becomeFirstResponder();
}

void FacebookShareViewController::viewDidDisappear(bool animated)
{
    ui::ViewController::viewDidDisappear(animated);
    // The display is shared and not part of this view, so "Posting..." could otherwise stay up
    // over the next screen.
    if (ui::ProgressHUD::isVisible())
        ui::ProgressHUD::dismiss();
}

bool FacebookShareViewController::goBack()
{
    cancel(nullptr);
    return true;
}

// Only tells the delegate; closing the screen is left to it, and an upload already started is not
// stopped.
void FacebookShareViewController::cancel(ui::BarButtonItem *)
{
    if (auto *target = delegate())
        target->facebookShareViewControllerDidCancel();
}

// Starts the post and does not close the screen. Without a delegate there is no movie to send, so
// it returns before the button is disabled or the display shown.
void FacebookShareViewController::dismiss(ui::BarButtonItem *sender)
{
    if (!delegate())
        return;
    // Prevents a second tap while a login or permission is pending; postNotStarted enables it
    // again.
    if (sender)
        sender->setEnabled(false);
    ui::ProgressHUD::showWithStatus(tr("Posting..."));

    // The handlers hold the composer weakly: once the user has cancelled and the screen is
    // gone, a login or permission that completes later must not post the video anyway.
    QPointer<FacebookShareViewController> self(this);
    const facebook::SessionPtr session = facebook::Session::activeSession();
    const int state = session->state();
    if (state == facebook::Open || state == facebook::OpenTokenExtended) {
        if (!session->permissions().contains(kPublishPermission)) {
            session->requestNewPublishPermissions(
                {kPublishPermission},
                facebook::DefaultAudience::Friends,
                [self](const facebook::SessionPtr &, const std::optional<facebook::Error> &error) {
                    if (!self)
                        return;
                    if (error)
                        self->postNotStarted(*error);
                    else
                        self->shareVideo();
                });
        } else {
            shareVideo();
        }
        return;
    }
    facebook::Session::openActiveSessionWithPublishPermissions(
        {kPublishPermission},
        facebook::DefaultAudience::Friends,
        true,
        [self](const facebook::SessionPtr &,
               int newState,
               const std::optional<facebook::Error> &error) {
            // This handler may be called for more than one state change. Once the upload has
            // begun, a later change or error must not put up a failure for it.
            if (!self || self->m_uploadStarted)
                return;
            // A state that is neither open nor an ending, and comes without an error, is passed
            // over and the wait goes on. An ending without an error gets a made-up one, so
            // postNotStarted has a text to log.
            if (newState == facebook::Open && !error)
                self->shareVideo();
            else if (error || (newState & 256))
                self->postNotStarted(error.value_or(facebook::Error {
                    QStringLiteral("The login was closed"), QStringLiteral("ClientError"), 0, 0}));
        });
}

// The login or the permission ended without letting the post go: never leave "Posting..."
// up as if work went on. The user may try again.
void FacebookShareViewController::postNotStarted(const facebook::Error &error)
{
    qCWarning(lcShare).noquote() << "post not started:" << error.localizedDescription;
    ui::ProgressHUD::showErrorWithStatus(tr("Post Failed"));
    // m_uploadStarted is left alone here, so the next tap can still reach the upload.
    if (m_postButton)
        m_postButton->setEnabled(true);
    if (error.isNotAvailable()) {
        auto *alert = new ui::AlertView(
            QStringLiteral("Facebook"), error.localizedDescription, tr("OK"), {}, this);
        alert->show();
    }
}

void FacebookShareViewController::shareVideo()
{
    // One upload per composer: a token extension or a reopening must not post again.
    if (m_uploadStarted)
        return;
    // Asked for again, since the delegate may have gone during the login.
    FacebookShareViewControllerDelegate *target = delegate();
    if (!target)
        return;
    // Set before the file is checked, so an unreadable movie also uses up this composer's one
    // attempt.
    m_uploadStarted = true;

    const auto [title, description] = titleAndDescription(
        m_titleField ? m_titleField->text() : QString(), target->textString());
    const auto path = movieFile(target->videoURL());
    if (!path) {
        // Never a post without the movie.
        qCWarning(lcShare) << "the movie to post cannot be read";
        // The alert comes first because it looks for its window through the composer, which the
        // delegate may remove on hearing of the cancel.
        showPostFailed(this);
        target->facebookShareViewControllerDidCancel();
        return;
    }

    QPointer<FacebookShareViewController> self(this);
    facebook::GraphRequest::startWithGraphPath(
        QStringLiteral("me/videos"),
        {{QStringLiteral("title"), title},
         {QStringLiteral("description"), description},
         {QStringLiteral("video.m4v"), facebook::GraphFile {*path, QStringLiteral("video/mp4")}}},
        QStringLiteral("POST"),
        [self](const QJsonValue &, const std::optional<facebook::Error> &error) {
            if (error) {
                // Runs even when the composer has gone, so the failure is still told;
                // showPostFailed is static and accepts null for this reason.
                showPostFailed(self);
                if (self && self->delegate())
                    self->delegate()->facebookShareViewControllerDidCancel();
                return;
            }
            ui::ProgressHUD::dismiss();
            // The delegate is fetched anew rather than kept from before the upload, as it may have
            // been destroyed meanwhile.
            if (self && self->delegate())
                self->delegate()->facebookShareViewControllerDidFinish();
        });
}

// The composer leaves as soon as its delegate hears of the failure, and a display goes with
// it: the failure is told in an alert over the screen below, which stays until answered.
void FacebookShareViewController::showPostFailed(FacebookShareViewController *composer)
{
    ui::ProgressHUD::dismiss();
    // Owned by the window it stands in, so that one left unanswered at quit goes with it.
    QObject *owner = composer && composer->isViewLoaded()
        ? ui::Window::windowForView(composer->view())
        : nullptr;
    // With the composer or its window gone, the key window owns the alert instead; if there is
    // none either, the alert has no owner.
    if (!owner && ui::Application::sharedApplication())
        owner = ui::Application::sharedApplication()->keyWindow();
    auto *alert = new ui::AlertView(tr("Post Failed"), {}, tr("OK"), {}, owner);
    alert->show();
}
