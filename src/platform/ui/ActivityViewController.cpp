#include "ActivityViewController.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Notice.h"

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

Q_LOGGING_CATEGORY(lcShare, "vantory.ui.share")

namespace ui {

namespace {

QList<QUrl> fileUrls(const ActivityItems &items)
{
    QList<QUrl> urls;
    for (const ActivityItem &item : items) {
        if (const QUrl *url = std::get_if<QUrl>(&item);
            url && url->isLocalFile() && QFileInfo(url->toLocalFile()).isFile())
            urls.append(*url);
    }
    return urls;
}

QString lastText(const ActivityItems &items)
{
    QString text;
    for (const ActivityItem &item : items) {
        if (const QString *string = std::get_if<QString>(&item))
            text = *string;
    }
    return text;
}

enum class Glyph { Save, OpenWith, Mail, Copy };

// The platform activities' icons: a white glyph on a rounded tile, drawn at twice the size
// in points so they stay sharp on high-density screens.
Image glyphIcon(Glyph glyph)
{
    constexpr int kSizePt = 48;
    constexpr qreal kScale = 2.0;
    QImage bitmap(QSize(kSizePt, kSizePt) * kScale, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(kScale, kScale);
    const QColor tiles[] = {QColor(0x34, 0x7a, 0xe2),
                            QColor(0x5a, 0x5f, 0x6b),
                            QColor(0x2f, 0x9e, 0x5a),
                            QColor(0x8a, 0x63, 0xd2)};
    painter.setPen(Qt::NoPen);
    painter.setBrush(tiles[static_cast<int>(glyph)]);
    painter.drawRoundedRect(QRectF(0, 0, kSizePt, kSizePt), 11, 11);
    QPen pen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::Save: // an arrow down into a tray
        painter.drawLine(QPointF(24, 11), QPointF(24, 29));
        painter.drawPolyline(QPolygonF({QPointF(17, 22), QPointF(24, 29), QPointF(31, 22)}));
        painter.drawPolyline(
            QPolygonF({QPointF(12, 28), QPointF(12, 36), QPointF(36, 36), QPointF(36, 28)}));
        break;
    case Glyph::OpenWith: // an arrow leaving a box
        painter.drawPolyline(QPolygonF(
            {QPointF(22, 14), QPointF(13, 14), QPointF(13, 35), QPointF(34, 35), QPointF(34, 26)}));
        painter.drawLine(QPointF(22, 26), QPointF(36, 12));
        painter.drawPolyline(QPolygonF({QPointF(27, 12), QPointF(36, 12), QPointF(36, 21)}));
        break;
    case Glyph::Mail: // an envelope
        painter.drawRoundedRect(QRectF(10, 15, 28, 19), 2, 2);
        painter.drawPolyline(QPolygonF({QPointF(11, 16), QPointF(24, 26), QPointF(37, 16)}));
        break;
    case Glyph::Copy: // two sheets
        painter.drawRoundedRect(QRectF(17, 11, 18, 22), 2, 2);
        painter.drawPolyline(QPolygonF({QPointF(13, 18), QPointF(13, 37), QPointF(28, 37)}));
        break;
    }
    painter.end();
    return Image::fromImage(bitmap, kScale);
}

// A byte-identical copy that either is complete at the destination or is not there at all.
// Returns why it failed, in the system's words, or nothing.
QString copyFileAtomically(const QString &source, const QString &destination)
{
    const QFileInfo from(source);
    if (from.canonicalFilePath() == QFileInfo(destination).canonicalFilePath())
        return {};
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            const QString reason = out.errorString();
            out.cancelWriting();
            return reason;
        }
    }
    if (in.error() != QFileDevice::NoError) {
        const QString reason = in.errorString();
        out.cancelWriting();
        return reason;
    }
    if (!out.commit())
        return out.errorString();
    return {};
}

void tellFailure(const QString &title, const QString &message)
{
    (new AlertView(title, message, QStringLiteral("OK")))->show();
}

constexpr int kHandlerSettleMs = 5000;

// Runs a desktop handler (xdg-open, xdg-email) and ends the activity with its real
// result: its exit status, or success once it has kept running a while, since some
// handlers stay until the program they started ends. The process is nobody's child, so
// the sheet going does not kill what the user opened.
void runHandler(Activity *activity,
                const QString &program,
                const QStringList &arguments,
                const QString &failureTitle,
                const QString &failureMessage)
{
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QPointer<Activity> target(activity);
    auto settled = std::make_shared<bool>(false);
    auto settle = [target, settled, failureTitle, failureMessage, program](bool ok) {
        if (*settled)
            return;
        *settled = true;
        if (!ok) {
            qCWarning(lcShare) << QFileInfo(program).fileName() << "failed";
            tellFailure(failureTitle, failureMessage);
        }
        if (target)
            target->activityDidFinish(ok);
    };
    QObject::connect(process,
                     &QProcess::finished,
                     process,
                     [process, settle](int code, QProcess::ExitStatus status) {
                         settle(status == QProcess::NormalExit && code == 0);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, settle](auto error) {
        if (error == QProcess::FailedToStart) {
            settle(false);
            process->deleteLater();
        }
    });
    QTimer::singleShot(kHandlerSettleMs, process, [settle] { settle(true); });
    process->start();
}

// Saves the movie where the user chooses, with the platform's file dialog.
class SaveToFilesActivity : public Activity
{
public:
    QString activityType() const override { return ActivityType::SaveToFiles; }
    QString activityTitle() const override { return tr("Save to Files"); }
    Image activityImage() const override { return glyphIcon(Glyph::Save); }
    bool canPerformWithActivityItems(const ActivityItems &items) const override
    {
        return !fileUrls(items).isEmpty();
    }
    void prepareWithActivityItems(const ActivityItems &items) override
    {
        const QList<QUrl> urls = fileUrls(items);
        m_source = urls.isEmpty() ? QString() : urls.last().toLocalFile();
    }
    void performActivity() override
    {
        if (m_source.isEmpty()) {
            activityDidFinish(false);
            return;
        }
        QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        if (folder.isEmpty())
            folder = QDir::homePath();
        auto *dialog = new QFileDialog(
            nullptr, tr("Save to Files"), QDir(folder).filePath(QFileInfo(m_source).fileName()));
        dialog->setObjectName(QStringLiteral("saveToFilesDialog"));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &destination) {
            const QString failure = copyFileAtomically(m_source, destination);
            const QString place = QFileInfo(destination).absoluteDir().dirName();
            if (failure.isEmpty()) {
                Notice::show(tr("Saved to Files in %1").arg(place));
            } else {
                qCWarning(lcShare)
                    << "could not save a copy as" << QFileInfo(destination).fileName();
                tellFailure(tr("Not Saved"),
                            tr("The movie could not be saved in %1: %2").arg(place, failure));
            }
            activityDidFinish(failure.isEmpty());
        });
        connect(dialog, &QFileDialog::rejected, this, [this] { activityDidFinish(false); });
        connect(this, &QObject::destroyed, dialog, &QObject::deleteLater);
        dialog->open();
    }

private:
    QString m_source;
};

// Hands the movie to the program the desktop plays such files with.
class OpenWithActivity : public Activity
{
public:
    QString activityType() const override { return ActivityType::OpenWith; }
    QString activityTitle() const override { return tr("Open With"); }
    Image activityImage() const override { return glyphIcon(Glyph::OpenWith); }
    bool canPerformWithActivityItems(const ActivityItems &items) const override
    {
        return !fileUrls(items).isEmpty();
    }
    void prepareWithActivityItems(const ActivityItems &items) override
    {
        const QList<QUrl> urls = fileUrls(items);
        m_url = urls.isEmpty() ? QUrl() : urls.last();
    }
    void performActivity() override
    {
        if (!m_url.isValid()) {
            activityDidFinish(false);
            return;
        }
        // Where xdg-open is the desktop's way, its exit status is the real result.
        const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (!xdgOpen.isEmpty() && m_url.isLocalFile()) {
            runHandler(this,
                       xdgOpen,
                       {QFileInfo(m_url.toLocalFile()).absoluteFilePath()},
                       tr("Cannot Open"),
                       tr("No program on this computer could open the movie."));
            return;
        }
        const bool opened = QDesktopServices::openUrl(m_url);
        if (!opened)
            tellFailure(tr("Cannot Open"), tr("No program on this computer could open the movie."));
        activityDidFinish(opened);
    }

private:
    QUrl m_url;
};

// A new mail in the user's mail program with the movie attached, through xdg-email.
class MailActivity : public Activity
{
public:
    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("xdg-email")); }

    QString activityType() const override { return ActivityType::Mail; }
    QString activityTitle() const override { return tr("Mail"); }
    Image activityImage() const override { return glyphIcon(Glyph::Mail); }
    bool canPerformWithActivityItems(const ActivityItems &items) const override
    {
        return !fileUrls(items).isEmpty() && !program().isEmpty();
    }
    void prepareWithActivityItems(const ActivityItems &items) override
    {
        m_files.clear();
        for (const QUrl &url : fileUrls(items))
            m_files.append(QFileInfo(url.toLocalFile()).absoluteFilePath());
        m_body = lastText(items);
    }
    void performActivity() override
    {
        const QString xdgEmail = program();
        if (xdgEmail.isEmpty() || m_files.isEmpty()) {
            activityDidFinish(false);
            return;
        }
        // Arguments go straight to the program, never through a shell; absolute paths keep an
        // attachment from being read as an option.
        QStringList arguments;
        for (const QString &file : std::as_const(m_files))
            arguments << QStringLiteral("--attach") << file;
        if (!m_body.isEmpty())
            arguments << QStringLiteral("--body") << m_body;
        runHandler(this,
                   xdgEmail,
                   arguments,
                   tr("Cannot Write Mail"),
                   tr("The mail program could not be opened with the movie attached."));
    }

private:
    QStringList m_files;
    QString m_body;
};

// Puts the text and the links on the clipboard.
class CopyActivity : public Activity
{
public:
    QString activityType() const override { return ActivityType::CopyToPasteboard; }
    QString activityTitle() const override { return tr("Copy"); }
    Image activityImage() const override { return glyphIcon(Glyph::Copy); }
    bool canPerformWithActivityItems(const ActivityItems &items) const override
    {
        for (const ActivityItem &item : items) {
            if (isUrlItem(item) || isStringItem(item))
                return true;
        }
        return false;
    }
    void prepareWithActivityItems(const ActivityItems &items) override
    {
        m_texts.clear();
        m_urls.clear();
        for (const ActivityItem &item : items) {
            if (const QString *text = std::get_if<QString>(&item))
                m_texts.append(*text);
            else if (const QUrl *url = std::get_if<QUrl>(&item))
                m_urls.append(*url);
        }
    }
    void performActivity() override
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard) {
            activityDidFinish(false);
            return;
        }
        auto *data = new QMimeData;
        QStringList lines = m_texts;
        for (const QUrl &url : std::as_const(m_urls))
            lines.append(url.toString());
        data->setText(lines.join(QLatin1Char('\n')));
        if (!m_urls.isEmpty())
            data->setUrls(m_urls);
        clipboard->setMimeData(data); // the clipboard takes it
        activityDidFinish(true);
    }

private:
    QStringList m_texts;
    QList<QUrl> m_urls;
};

} // namespace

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
    return {std::make_shared<SaveToFilesActivity>(),
            std::make_shared<OpenWithActivity>(),
            std::make_shared<MailActivity>(),
            std::make_shared<CopyActivity>()};
}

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
    m_running = chosen;
    connect(chosen.get(), &Activity::finished, this, [this, activityType](bool completed) {
        finish(activityType, completed);
    });
    chosen->prepareWithActivityItems(itemsForActivityType(activityType));
    if (chosen->isFinished())
        return true;
    if (ViewController *screen = chosen->activityViewController()) {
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
    auto dismissSheet = [self, report] {
        if (self && self->presentingViewController())
            self->dismissViewController(true, report);
        else
            report();
    };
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
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    panelColumn->addWidget(cancelButton);
    column->addWidget(panel);

    root->installEventFilter(this);
    rebuildButtons();
}

void ActivityViewController::rebuildButtons()
{
    if (!m_buttons)
        return;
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
        if (!row || inRow == kPerRow) {
            row = new QHBoxLayout;
            m_buttons->addLayout(row);
            inRow = 0;
        }
        auto *button = new QToolButton(m_buttons->parentWidget());
        button->setObjectName(activity->activityType());
        button->setText(activity->activityTitle());
        button->setIcon(activity->activityImage().icon());
        button->setIconSize(QSize(48, 48));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        const QString type = activity->activityType();
        connect(button, &QToolButton::clicked, this, [this, type] { selectActivityOfType(type); });
        row->addWidget(button);
        ++inRow;
    }
    if (row)
        row->addStretch(1);
}

bool ActivityViewController::eventFilter(QObject *watched, QEvent *event)
{
    // A tap on the dimmed backdrop dismisses the sheet, as Cancel does; one on the panel
    // (which passes its clicks up) does not.
    if (isViewLoaded() && watched == view() && event->type() == QEvent::MouseButtonRelease) {
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (!m_panel || !m_panel->geometry().contains(at))
            cancel();
    }
    return ViewController::eventFilter(watched, event);
}

} // namespace ui
