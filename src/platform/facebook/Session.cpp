// SPDX-License-Identifier: GPL-3.0-or-later
#include "Session.h"

#include "Client.h"
#include "LoginReply.h"

#include <QCoreApplication>
#include <QLoggingCategory>

namespace facebook {

namespace {

// Carries a login session from creation through opening, added permissions and closing. Client
// holds the active session and the single pending browser login, and whichever comes first of a
// matching reply, an activation, a close or a new opening takes that pending entry and settles it.
// Handlers hear of state changes through transition, while the preparatory states 1 and 2 are set
// directly and silently. A new token is written to the cache before the open state is announced,
// so handlers find both in agreement.
Q_LOGGING_CATEGORY(lcSession, "vantory.facebook.session")

bool constantTimeEquals(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    // Differences are gathered over the whole length instead of returning at the first, so the
    // time taken does not tell how many leading characters matched.
    char16_t difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= a.at(i).unicode() ^ b.at(i).unicode();
    return difference == 0;
}

// True for an empty wanted list, so an opening that asks for no permissions is content with a
// valid cached token. Granted "a, b" covers "a" but not "a, c".
bool covers(const QStringList &granted, const QStringList &wanted)
{
    for (const QString &permission : wanted) {
        if (!granted.contains(permission))
            return false;
    }
    return true;
}

// For failures that arise on this side. The type string sets them apart from the OAuthException
// that handleOpenURL builds from a refusal.
Error clientError(const QString &message)
{
    return Error {message, QStringLiteral("ClientError"), 0, 0};
}

} // namespace

Session::Session(QStringList requestedPermissions)
    : m_requestedPermissions(std::move(requestedPermissions))
{ }

Session::~Session() = default;

SessionPtr Session::activeSession()
{
    Client &client = Client::instance();
    if (!client.m_active) {
        // Whoever asks before the keychain has answered (a paint, the activation notice)
        // gets a plain session that is not kept.
        if (!client.tokenCache().hasLoaded())
            return SessionPtr(new Session({}));
        // The constructor is private, so std::make_shared could not reach it.
        SessionPtr session(new Session({}));
        const auto cached = client.tokenCache().cachedToken();
        // An expired token is passed over, which leaves the new session in state 0 with no token.
        if (cached && cached->isValid()) {
            session->m_token = *cached;
            session->m_state = CreatedTokenLoaded;
        }
        // Looked at again after the cache calls: a session that became active in between is kept,
        // and the one made here is dropped.
        if (!client.m_active)
            client.m_active = session;
    }
    return client.m_active;
}

void Session::whenActiveSessionKnown(QObject *context, std::function<void()> block)
{
    TokenCache &cache = Client::instance().tokenCache();
    // The block can run before this call returns, so whatever it uses must be set up beforehand.
    // On the waiting path, the single-shot connection keeps a later loaded signal from running it
    // again.
    if (cache.hasLoaded()) {
        block();
        return;
    }
    QObject::connect(
        &cache, &TokenCache::loaded, context, std::move(block), Qt::SingleShotConnection);
}

SessionPtr Session::openActiveSessionWithReadPermissions(const QStringList &permissions,
                                                         bool allowLoginUI,
                                                         StateHandler handler)
{
    return open(permissions, DefaultAudience::None, false, allowLoginUI, std::move(handler));
}

SessionPtr Session::openActiveSessionWithPublishPermissions(const QStringList &permissions,
                                                            DefaultAudience audience,
                                                            bool allowLoginUI,
                                                            StateHandler handler)
{
    return open(permissions, audience, true, allowLoginUI, std::move(handler));
}

SessionPtr Session::open(const QStringList &permissions,
                         DefaultAudience audience,
                         bool publish,
                         bool allowLoginUI,
                         StateHandler handler)
{
    SessionPtr session(new Session(permissions));
    TokenCache &cache = Client::instance().tokenCache();
    // While waiting, the returned session is in state 0 and not yet active; the lambda's copy of
    // the pointer keeps it alive even if the caller drops it. Two openings made in this time
    // proceed in the order they were made, so the second closes the first and stays active.
    if (!cache.hasLoaded()) {
        // Whether the browser is needed depends on the cached login.
        QObject::connect(
            &cache,
            &TokenCache::loaded,
            &Client::instance(),
            [session, audience, publish, allowLoginUI, handler = std::move(handler)] {
                proceedToOpen(session, audience, publish, allowLoginUI, handler);
            },
            Qt::SingleShotConnection);
        return session;
    }
    proceedToOpen(session, audience, publish, allowLoginUI, std::move(handler));
    return session;
}

void Session::proceedToOpen(const SessionPtr &session,
                            DefaultAudience audience,
                            bool publish,
                            bool allowLoginUI,
                            StateHandler handler)
{
    Client &client = Client::instance();
    const QStringList &permissions = session->m_requestedPermissions;
    const auto cached = client.tokenCache().cachedToken();
    // A cached token that lacks a wanted permission does not count: with "a" cached and "a, b"
    // asked for, the opening goes on to the browser or stops in state 0.
    if (cached && cached->isValid() && covers(cached->permissions, permissions)) {
        session->m_token = *cached;
        session->m_state = CreatedTokenLoaded;
    }

    // The previous session closes while it is still the active one, so that a handler
    // reacting to its closing acts on it and not on the new session.
    if (SessionPtr previous = client.m_active; previous && previous != session) {
        // A pending login was started without a completion, so its end is told by the handler's
        // Closed below. A pending permission request gets its answer here, before the state
        // changes.
        if (auto pending = client.takePending(previous.get()); pending && pending->completion) {
            pending->completion(previous,
                                clientError(QCoreApplication::translate(
                                    "facebook::Session", "The session was replaced")));
        }
        // States 257 and 258 contain bit 256; 0, 1, 2, 513 and 514 do not. Without the test, a
        // failed login (257) would be turned into 258.
        if (!(previous->m_state & 256)) {
            previous->m_token = {};
            previous->transition(Closed, std::nullopt);
        }
        previous->m_handler = nullptr;
    }
    client.m_active = session;
    session->m_handler = std::move(handler);

    if (session->m_state == CreatedTokenLoaded) {
        // Written again in case the previous session's closing cleared the cache.
        client.tokenCache().save(session->m_token);
        session->transition(Open, std::nullopt);
        return;
    }
    // The session stays active in state 0 and its handler is not called, so the caller has to look
    // at state().
    if (!allowLoginUI)
        return;

    // Set before the browser starts, because the confirmation callback in handleOpenURL accepts a
    // login only in this state. The handler is not told of it, but a failed start reaches it as
    // 257.
    session->m_state = Opening;
    if (auto error = client.startBrowserLogin(session,
                                              Client::PendingLogin::Kind::Login,
                                              permissions,
                                              publish ? audience : DefaultAudience::None,
                                              {})) {
        qCWarning(lcSession).noquote()
            << "Facebook login failed to start:" << error->localizedDescription;
        session->failLogin(error);
    }
}

void Session::transition(SessionState state, const std::optional<Error> &error)
{
    SessionPtr self = shared_from_this(); // the handler may drop the last other reference
    m_state = state;
    // The call goes through a copy because the handler may close the session, which clears
    // m_handler; a function must not be destroyed while it runs. m_state is already set by then,
    // so state() inside the handler gives the new value.
    StateHandler handler = m_handler;
    if (state & 256)
        m_handler = nullptr; // a closed session calls its handler no more
    if (handler)
        handler(self, state, error);
}

void Session::finishLogin(const AccessToken &token)
{
    m_token = token;
    // Saving has to come before the transition: if the handler closes the session, the cache is
    // cleared, and a save after that would bring the token back.
    Client::instance().tokenCache().save(token);
    transition(Open, std::nullopt);
}

// Drops the session's own token but leaves the cache alone. A nullopt error stands for a login
// that was abandoned, not refused.
void Session::failLogin(const std::optional<Error> &error)
{
    m_token = {};
    transition(ClosedLoginFailed, error);
}

void Session::requestNewPublishPermissions(const QStringList &permissions,
                                           DefaultAudience audience,
                                           PermissionCompletion completion)
{
    SessionPtr self = shared_from_this();
    // Calling an empty std::function throws, so a missing completion is replaced by one that does
    // nothing; the confirmation callback in handleOpenURL calls it without checking.
    if (!completion)
        completion = [](const SessionPtr &, const std::optional<Error> &) {
        };
    Client &client = Client::instance();
    if (!isOpen()) {
        completion(self,
                   clientError(QCoreApplication::translate("facebook::Session",
                                                           "The Facebook session is not open")));
        return;
    }
    // There is one pending entry for the whole Client. An opening takes over the active session's
    // entry, but a permission request leaves it alone and fails at once.
    if (client.m_pending) {
        completion(self,
                   clientError(QCoreApplication::translate(
                       "facebook::Session", "Another Facebook login is in progress")));
        return;
    }
    if (auto error = client.startBrowserLogin(
            self, Client::PendingLogin::Kind::Permissions, permissions, audience, completion)) {
        completion(self, error);
    }
}

void Session::closeAndClearTokenInformation()
{
    // The completion or the handler may drop the last other reference, and members are still used
    // after both calls.
    SessionPtr self = shared_from_this();
    Client &client = Client::instance();
    // The cache and the token are emptied first, so the completion and the handler already find
    // the login gone.
    client.tokenCache().clear();
    m_token = {};
    if (auto pending = client.takePending(this); pending && pending->completion)
        pending->completion(self,
                            clientError(QCoreApplication::translate("facebook::Session",
                                                                    "The session was closed")));
    // Closing a second time clears the cache again but does not call the handler.
    if (!(m_state & 256))
        transition(Closed, std::nullopt);
    m_handler = nullptr;
}

bool Session::handleOpenURL(const QUrl &url)
{
    Client &client = Client::instance();
    if (client.m_active.get() != this)
        return false;
    const auto reply = LoginReply::parse(url, client.configuration().urlScheme);
    // The pending entry is taken only after all these checks, so a stray URL or one with another
    // state returns false and leaves the login waiting.
    if (!reply || !client.m_pending || client.m_pending->session.lock().get() != this
        || !constantTimeEquals(reply->state, client.m_pending->state)) {
        return false;
    }
    // The reply is used once: a replayed URL finds nothing pending.
    Client::PendingLogin pending = *client.takePending(this);
    SessionPtr self = shared_from_this();

    if (reply->kind == LoginReply::Kind::Error) {
        const Error error {reply->errorDescription, QStringLiteral("OAuthException"), 0, 0};
        // A refused login ends the session in 257. A refused permission request goes to its
        // completion alone, and the session stays open with the token it had.
        if (pending.kind == Client::PendingLogin::Kind::Login)
            failLogin(error);
        else if (pending.completion)
            pending.completion(self, error);
        return true;
    }

    // Held weakly, so the confirmation does not keep a dropped session alive. The pending data is
    // copied into the callback because Client no longer has it. The true returned below means that
    // the URL was taken, not that the login succeeded.
    std::weak_ptr<Session> weak = self;
    client.confirmToken(
        reply->accessToken,
        reply->expiresInS,
        [weak, pending](std::optional<AccessToken> token, std::optional<Error> error) {
            SessionPtr session = weak.lock();
            if (!session)
                return;
            if (pending.kind == Client::PendingLogin::Kind::Login) {
                // The pending entry was taken before the confirmation began, so a close in the
                // meantime shows only in the state.
                if (session->m_state != Opening)
                    return; // closed while the token was being confirmed
                if (error)
                    session->failLogin(error);
                else
                    session->finishLogin(*token);
                return;
            }
            if (!session->isOpen()) {
                pending.completion(session,
                                   clientError(QCoreApplication::translate(
                                       "facebook::Session", "The session was closed")));
                return;
            }
            if (error) {
                pending.completion(session, error);
                return;
            }
            // The new token replaces the old one even when the wanted permission is missing from
            // it. Asking for "b" and being granted only "a" moves the session to 514, and then the
            // completion gets an error. The handler is called before the completion.
            session->m_token = *token;
            Client::instance().tokenCache().save(*token);
            session->transition(OpenTokenExtended, std::nullopt);
            if (covers(token->permissions, pending.permissions))
                pending.completion(session, std::nullopt);
            else
                pending.completion(session,
                                   clientError(QCoreApplication::translate(
                                       "facebook::Session", "The permission was not granted")));
        });
    return true;
}

void Session::handleDidBecomeActive()
{
    Client &client = Client::instance();
    if (client.m_active.get() != this)
        return;
    // A matching reply has already taken the entry, so an activation after it ends nothing. The
    // URL must therefore be handed over before the activation: in the other order the login counts
    // as abandoned and its reply is turned away.
    auto pending = client.takePending(this);
    if (!pending)
        return;
    if (pending->kind == Client::PendingLogin::Kind::Login) {
        // Passing no error lets the handler tell an abandoned login from a refused one, which
        // carries the reply's description. An abandoned permission request leaves the session
        // open.
        failLogin(std::nullopt);
    } else if (pending->completion) {
        pending->completion(shared_from_this(),
                            clientError(QCoreApplication::translate(
                                "facebook::Session", "The permission request was not completed")));
    }
}

} // namespace facebook
