// SPDX-License-Identifier: GPL-3.0-or-later
#include "ActivityViewController.h"

#include "platform/ui/Accessibility.h"

#include "SystemActivities.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPolygonF>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace ui {

// Runs a share sheet from its choice of activities to the final report. Placeholder items decide
// which activities get a button; a click looks the activity up again by type, makes the real items
// and starts it. Its finished signal, or a cancel, leads to finish(), which takes down the
// activity's screen, then the sheet, and then calls the completion handler. A sheet serves one
// choice only: the running activity and the done flag are never reset.
ActivityViewController::ActivityViewController(ActivityItems activityItems,
                                               QList<ActivityPtr> applicationActivities,
                                               QObject *parent)
    : ViewController(parent)
    , m_items(std::move(activityItems))
    , m_applicationActivities(std::move(applicationActivities))
    , m_systemActivities(systemActivities())
{
    // The screen that shares stays visible under the sheet.
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
}

ActivityViewController::~ActivityViewController() = default;

QList<ActivityPtr> ActivityViewController::systemActivities()
{
    return makeSystemActivities();
}

// Before the view is loaded the list is only stored, since viewDidLoad() builds the buttons from
// it.
void ActivityViewController::setExcludedActivityTypes(const QStringList &types)
{
    m_excludedTypes = types;
    if (isViewLoaded())
        rebuildButtons();
}

void ActivityViewController::setCompletionHandler(CompletionHandler handler)
{
    m_completion = std::move(handler);
}

// Makes no real item, so the offer can be worked out repeatedly at little cost. A text, a provider
// with a placeholder and one without give two items.
ActivityItems ActivityViewController::placeholderItems() const
{
    ActivityItems items;
    for (const ActivityItem &item : m_items) {
        if (const auto *provider = std::get_if<std::shared_ptr<ActivityItemProvider>>(&item)) {
            if (*provider && (*provider)->placeholderItem())
                items.append(*(*provider)->placeholderItem());
        } else {
            items.append(item);
        }
    }
    return items;
}

// The counterpart of placeholderItems() for the chosen activity: here providers are asked for
// their real item, so this runs once the choice is made.
ActivityItems ActivityViewController::itemsForActivityType(const QString &activityType)
{
    ActivityItems items;
    for (const ActivityItem &item : std::as_const(m_items)) {
        if (const auto *provider = std::get_if<std::shared_ptr<ActivityItemProvider>>(&item)) {
            if (!*provider)
                continue;
            std::optional<ActivityItem> made = (*provider)->itemForActivityType(this, activityType);
            // A provider answering with another provider would never resolve: leave it out.
            if (made && !std::holds_alternative<std::shared_ptr<ActivityItemProvider>>(*made))
                items.append(*made);
        } else {
            items.append(item);
        }
    }
    return items;
}

// Application activities come before the system's, each list in its own order. Exclusion is tested
// first, so an excluded activity is not asked whether it can perform.
QList<ActivityPtr> ActivityViewController::availableActivities() const
{
    const ActivityItems items = placeholderItems();
    QList<ActivityPtr> offered;
    for (const auto &list : {m_applicationActivities, m_systemActivities}) {
        for (const ActivityPtr &activity : list) {
            if (activity && !m_excludedTypes.contains(activity->activityType())
                && activity->canPerformWithActivityItems(items))
                offered.append(activity);
        }
    }
    return offered;
}

QStringList ActivityViewController::availableActivityTypes() const
{
    QStringList types;
    for (const ActivityPtr &activity : availableActivities())
        types.append(activity->activityType());
    return types;
}

// Returns whether an activity was started. If two offered activities share a type the first is
// taken, so an application's one wins over the system's.
bool ActivityViewController::selectActivityOfType(const QString &activityType)
{
    if (m_running || m_done)
        return false;
    ActivityPtr chosen;
    for (const ActivityPtr &activity : availableActivities()) {
        if (activity->activityType() == activityType) {
            chosen = activity;
            break;
        }
    }
    if (!chosen)
        return false;
    // Set before any activity code runs, so a second selection made meanwhile is refused and a
    // cancel has no effect.
    m_running = chosen;
    // Connected before the activity is prepared, because it may finish during preparation and the
    // signal comes only once.
    connect(chosen.get(), &Activity::finished, this, [this, activityType](bool completed) {
        finish(activityType, completed);
    });
    chosen->setSubject(m_subject);
    chosen->prepareWithActivityItems(itemsForActivityType(activityType));
    // It ended while being prepared and finish() has already run through the signal, so neither a
    // screen nor performActivity() may follow.
    if (chosen->isFinished())
        return true;
    if (ViewController *screen = chosen->activityViewController()) {
        // Remembered so that finish() can tell this screen from another one presented over the
        // sheet.
        m_activityScreen = screen;
        presentViewController(screen, true);
    } else {
        chosen->performActivity();
    }
    return true;
}

void ActivityViewController::cancel()
{
    if (m_running) {
        // The activity's own screen is up; it ends the sheet when it finishes.
        return;
    }
    finish(QString(), false);
}

// Returns true even when cancel() leaves a running activity alone: the request counts as handled
// until the sheet is done.
bool ActivityViewController::goBack()
{
    if (m_done)
        return false;
    cancel();
    return true;
}

// Reached from the activity's signal or from cancel(), which passes an empty type. The first call
// wins, and the flag is set before dismissal starts, so calls arriving meanwhile do nothing.
void ActivityViewController::finish(const QString &activityType, bool completed)
{
    if (m_done)
        return;
    m_done = true;
    // The sheet is deleted once dismissed: the handler travels on its own.
    auto report = [handler = m_completion, activityType, completed] {
        if (handler)
            handler(activityType, completed);
    };
    QPointer<ActivityViewController> self(this);
    // The handler runs last, after the sheet is gone. If the sheet was never presented or no
    // longer exists, it is called at once, so a report is not lost.
    auto dismissSheet = [self, report] {
        if (self && self->presentingViewController())
            self->dismissViewController(true, report);
        else
            report();
    };
    // The activity's screen lies over the sheet, so the sheet's dismissal waits as its completion.
    if (m_activityScreen && presentedViewController() == m_activityScreen)
        dismissViewController(true, dismissSheet); // the activity's screen first
    else
        dismissSheet();
}

void ActivityViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    QWidget *root = view();
    root->setObjectName(QStringLiteral("activitySheet"));
    root->setAttribute(Qt::WA_StyledBackground);
    root->setStyleSheet(QStringLiteral("#activitySheet { background: rgba(0, 0, 0, 90); }"
                                       "#activityPanel { background: #f7f7f7;"
                                       " border-top-left-radius: 12px;"
                                       " border-top-right-radius: 12px; }"));
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    // The stretch takes the free height and pushes the panel to the bottom edge.
    column->addStretch(1);

    auto *panel = new QFrame(root);
    m_panel = panel;
    panel->setObjectName(QStringLiteral("activityPanel"));
    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(12, 12, 12, 12);
    auto *buttonsHost = new QWidget(panel);
    m_buttons = new QVBoxLayout(buttonsHost);
    m_buttons->setContentsMargins(0, 0, 0, 0);
    panelColumn->addWidget(buttonsHost);
    auto *cancelButton = new QPushButton(tr("Cancel"), panel);
    cancelButton->setObjectName(QStringLiteral("activityCancel"));
    cancelButton->setToolTip(withShortcut(tr("Cancel"), tr("Escape")));
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    panelColumn->addWidget(cancelButton);
    column->addWidget(panel);
    // Escape puts the sheet away as Cancel does: through goBack(), from the window, which
    // passes over a sheet already on its way out.

    root->installEventFilter(this);
    rebuildButtons();
}

// Returns early until viewDidLoad() has made the layout.
void ActivityViewController::rebuildButtons()
{
    if (!m_buttons)
        return;
    // takeAt() hands over ownership, so rows, cells and widgets are deleted here. Deleting a
    // layout alone would leave its buttons on the panel, as they belong to the parent widget.
    while (QLayoutItem *item = m_buttons->takeAt(0)) {
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *cell = row->takeAt(0)) {
                delete cell->widget();
                delete cell;
            }
        }
        delete item->widget();
        delete item;
    }
    constexpr int kPerRow = 4;
    QHBoxLayout *row = nullptr;
    int inRow = 0;
    for (const ActivityPtr &activity : availableActivities()) {
        // A new row starts when the last is full: nine activities give rows of four, four and one.
        if (!row || inRow == kPerRow) {
            row = new QHBoxLayout;
            m_buttons->addLayout(row);
            inRow = 0;
        }
        auto *button = new QToolButton(m_buttons->parentWidget());
        button->setObjectName(activity->activityType());
        button->setText(activity->activityTitle());
        // Every icon drawn at the one size (an icon is never scaled up by itself), and every
        // button of one size, so that the labels stand on one baseline.
        const qreal ratio = button->devicePixelRatioF();
        QIcon icon;
        if (const Image image = activity->activityImage(); !image.isNull())
            icon.addPixmap(image.pixmap(ratio, kActivityIconSizePt));
        button->setIcon(icon);
        button->setIconSize(kActivityIconSizePt);
        button->setFixedSize(kActivityButtonSizePt);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        const QString type = activity->activityType();
        // Captures the type and not the activity, so the click is checked against what is offered
        // at that moment.
        connect(button, &QToolButton::clicked, this, [this, type] { selectActivityOfType(type); });
        row->addWidget(button);
        ++inRow;
    }
    // Keeps the buttons of a short last row at the left, at their fixed size.
    if (row)
        row->addStretch(1);
}

bool ActivityViewController::eventFilter(QObject *watched, QEvent *event)
{
    // A tap on the dimmed backdrop dismisses the sheet, as Cancel does; one on the panel
    // (which passes its clicks up) does not.
    if (isViewLoaded() && watched == view() && event->type() == QEvent::MouseButtonRelease) {
        // The position is in the view's coordinates, as is the geometry of the panel, its direct
        // child, so the two compare without mapping.
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (!m_panel || !m_panel->geometry().contains(at))
            cancel();
    }
    return ViewController::eventFilter(watched, event);
}

} // namespace ui
