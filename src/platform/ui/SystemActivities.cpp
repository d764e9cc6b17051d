// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemActivities.h"

#include "platform/foundation/MainQueue.h"

#include "AlertView.h"
#include "Notice.h"
#include "ProgressHUD.h"

#include "platform/foundation/RegularFile.h"
#include "platform/foundation/SerialQueue.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPolygonF>
#include <QProcess>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <functional>

// Offers the share sheet four built-in activities: save a copy, open in another program, mail and
// copy to the clipboard. Each one takes what it needs from the items in
// prepareWithActivityItems(), keeps it in its fields, and performActivity() works from those, so
// prepare must come first. Every path reports its result through activityDidFinish(), at once or
// later from a dialog, a desktop program or the copy queue. Those later callbacks can outlive the
// activity, so they hold guarded pointers and still tell the user the outcome when it is gone.
Q_LOGGING_CATEGORY(lcSystemActivities, "vantory.ui.share")

namespace ui {

namespace {

// Keeps, in their order, only URLs of local files that exist now; web links, folders and missing
// files are dropped. A link to a file counts as the file.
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

// With several texts the last one wins; with none the result is empty.
QString lastText(const ActivityItems &items)
{
    QString text;
    for (const ActivityItem &item : items) {
        if (const QString *string = std::get_if<QString>(&item))
            text = *string;
    }
    return text;
}

// The order matters: the value is the index into the tile colours in glyphIcon(), so a new glyph
// needs a colour at the same place.
enum class Glyph { Save, OpenWith, Mail, Copy };

// The platform activities' icons: a white glyph on a rounded tile, drawn at twice the size
// in points so they stay sharp on high-density screens.
Image glyphIcon(Glyph glyph)
{
    constexpr int kSizePt = 48;
    constexpr qreal kScale = 2.0;
    // 48 points at scale 2 make a bitmap of 96 by 96 pixels.
    QImage bitmap(QSize(kSizePt, kSizePt) * kScale, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on all coordinates are in points, 0 to 48, whatever the scale.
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
    // The painter must let go of the bitmap before it is handed on.
    painter.end();
    return Image::fromImage(bitmap, kScale);
}

// A byte-identical copy that either is complete at the destination or is not there at all.
// Empty on success, else the reason. progress gets the share copied so far (0 to 1).
QString copyFileAtomically(const QString &source,
                           const QString &destination,
                           const std::function<void(double)> &progress)
{
    const QFileInfo from(source);
    if (from.canonicalFilePath() == QFileInfo(destination).canonicalFilePath())
        return {};
    // Never a FIFO or a device: the copy would wait on it for good.
    auto regular = platform::RegularFile::open(source);
    if (!regular)
        return regular.error().message;
    QFile in;
    // The file already opened and checked is the one that is read; opening the path a second time
    // could find something else there.
    if (!regular.value().moveInto(in))
        return in.errorString();
    // QSaveFile writes to a temporary file and puts it in place of the destination only in
    // commit(). Until then an existing file there stays as it was.
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    // At least 1, so a file whose size is reported as 0 cannot cause a division by zero.
    const qint64 total = std::max<qint64>(1, in.size());
    qint64 copied = 0;
    QByteArray chunk;
    // Reads 1 MiB at a time, so memory use does not grow with the movie. An empty chunk means
    // either the end or a read error, which is why the error is checked after the loop.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            // The reason is taken before the cancel, which could replace it with its own.
            const QString reason = out.errorString();
            out.cancelWriting();
            return reason;
        }
        copied += chunk.size();
        progress(double(copied) / double(total));
    }
    // Without this check a copy cut short by a read error would be committed as complete.
    if (in.error() != QFileDevice::NoError) {
        out.cancelWriting();
        return in.errorString();
    }
    // The last buffered data is written and the file renamed here, so a full disk can still show
    // up at this point.
    if (!out.commit())
        return out.errorString();
    return {};
}

// Copies of the files the user saves, one at a time, off the main thread. Never released:
// a copy still running at quit ends with the process, and its temporary file with it.
platform::SerialQueue &copyQueue()
{
    static auto *queue = new platform::SerialQueue("files");
    return *queue;
}

// A movie this large shows how far its copy has come.
constexpr qint64 kShowProgressBytes = 32 * 1024 * 1024;

// A free function has no tr(), so the translation context is given by name, as in the rest of the
// code here.
void tellFailure(const QString &title, const QString &message)
{
    (new AlertView(title, message, QCoreApplication::translate("ui::SystemActivities", "OK")))
        ->show();
}

// How long a handler may keep running before it counts as a success.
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
    // Without a parent the process must delete itself: after it finishes, or when it fails to
    // start.
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    // The handler gets no input and its normal output is dropped; its error messages go to this
    // application's error output.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QPointer<Activity> target(activity);
    // The flag is shared by all copies of settle, so the first result stands. A handler still
    // running after 5 seconds is a success, and an exit code of 1 in the eighth second changes
    // nothing.
    auto settled = std::make_shared<bool>(false);
    auto settle = [target, settled, failureTitle, failureMessage, program](bool ok) {
        if (*settled)
            return;
        *settled = true;
        if (!ok) {
            qCWarning(lcSystemActivities) << QFileInfo(program).fileName() << "failed";
            tellFailure(failureTitle, failureMessage);
        }
        // The failure alert above does not depend on the activity; only this report needs it
        // alive.
        if (target)
            target->activityDidFinish(ok);
    };
    QObject::connect(process,
                     &QProcess::finished,
                     process,
                     [process, settle](int code, QProcess::ExitStatus status) {
                         // A crash counts as a failure as well as any exit code other than 0.
                         settle(status == QProcess::NormalExit && code == 0);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, settle](auto error) {
        // A process that never started emits no finished(), so this case is settled and cleaned up
        // here. A crash does emit it and is left to the handler above.
        if (error == QProcess::FailedToStart) {
            settle(false);
            process->deleteLater();
        }
    });
    // The process is the timer's context, so the timer does nothing once the process object is
    // deleted.
    QTimer::singleShot(kHandlerSettleMs, process, [settle] { settle(true); });
    // Started last, since a failure to start may be reported during this very call.
    process->start();
}

// Saves the movie where the user chooses, with the platform's file dialog.
class SaveToFilesActivity : public Activity
{
public:
    QString activityType() const override { return ActivityType::SaveToFiles; }
    QString activityTitle() const override
    {
        return QCoreApplication::translate("ui::SystemActivities", "Save to Files");
    }
    Image activityImage() const override { return glyphIcon(Glyph::Save); }
    bool canPerformWithActivityItems(const ActivityItems &items) const override
    {
        // Offered only when there is at least one file to copy.
        return !fileUrls(items).isEmpty();
    }
    void prepareWithActivityItems(const ActivityItems &items) override
    {
        const QList<QUrl> urls = fileUrls(items);
        // One file is saved: the last of several.
        m_source = urls.isEmpty() ? QString() : urls.last().toLocalFile();
    }
    void performActivity() override
    {
        if (m_source.isEmpty()) {
            activityDidFinish(false);
            return;
        }
        // The dialog opens in the user's movie folder, or in the home folder where the platform
        // names none.
        QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        if (folder.isEmpty())
            folder = QDir::homePath();
        auto *dialog
            = new QFileDialog(nullptr,
                              QCoreApplication::translate("ui::SystemActivities", "Save to Files"),
                              QDir(folder).filePath(proposedName()));
        dialog->setObjectName(QStringLiteral("saveToFilesDialog"));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setNameFilters(
            {QCoreApplication::translate("ui::SystemActivities", "Movies (*.m4v *.mp4 *.mov)"),
             QCoreApplication::translate("ui::SystemActivities", "All files (*)")});
        // A name typed without an ending gets the one of the source file.
        dialog->setDefaultSuffix(QFileInfo(m_source).suffix());
        // Within the screen it opens on, whatever size the platform's dialog would take.
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            // A screen with 1000 by 800 points of room limits the first size to 900 by 720; the
            // user can enlarge it up to the full room.
            const QSize room = screen->availableGeometry().size() * 0.9;
            dialog->resize(dialog->sizeHint().boundedTo(room));
            dialog->setMaximumSize(screen->availableGeometry().size());
        }
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // One of two signals ends the dialog: a chosen file starts the copy, and a cancel finishes
        // the activity as not done.
        connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &destination) {
            save(destination);
        });
        connect(dialog, &QFileDialog::rejected, this, [this] { activityDidFinish(false); });
        // The dialog has no parent, so this removes it if the activity goes first. When it is
        // closed, it deletes itself.
        connect(this, &QObject::destroyed, dialog, &QObject::deleteLater);
        // open() returns at once; the rest happens in the connected signals.
        dialog->open();
    }

    // The caption when the sheet has one, made a plain file name, else the movie's own.
    QString proposedName() const
    {
        // The caption "Trip 1/2" for clip.mov becomes "Trip 1-2.mov", as a slash would be read as
        // a folder. Line breaks and runs of spaces become single spaces.
        QString name = subject().simplified();
        name.replace(QLatin1Char('/'), QLatin1Char('-'));
        name.remove(QLatin1Char('\0'));
        // A leading dot would make a hidden file on Unix systems, so such a caption is passed over
        // like an empty one.
        if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
            return QFileInfo(m_source).fileName();
        const QString suffix = QFileInfo(m_source).suffix();
        return suffix.isEmpty() ? name : name + QLatin1Char('.') + suffix;
    }

private:
    // The copy runs on the copy queue; its progress and its outcome come back to the main
    // thread, where the activity ends.
    void save(const QString &destination)
    {
        const bool showProgress = QFileInfo(m_source).size() >= kShowProgressBytes;
        if (showProgress)
            ProgressHUD::showWithStatus(
                QCoreApplication::translate("ui::SystemActivities", "Saving..."));
        QPointer<SaveToFilesActivity> self(this);
        // The path is copied into the job, so the copy goes on when the activity is gone. The
        // guarded pointer is only carried along here and is looked at on the main thread.
        copyQueue().post([self, source = m_source, destination, showProgress] {
            int shownPercent = 0;
            const QString failure = copyFileAtomically(source, destination, [&](double share) {
                const int percent = int(share * 100);
                // Shown again only after 5 more percent, to keep the main thread from being
                // flooded. For 64 MiB, each 1 MiB chunk is about 1.6%: the display goes to 6 after
                // four chunks and to 12 after eight.
                if (!showProgress || percent < shownPercent + 5)
                    return;
                shownPercent = percent;
                platform::runOnMainQueue([self, percent] {
                    // A display that has been dismissed meanwhile is not brought back by a late
                    // update.
                    if (self && ProgressHUD::isVisible())
                        ProgressHUD::showWithStatus(
                            QCoreApplication::translate("ui::SystemActivities", "Saving... %1%")
                                .arg(percent));
                });
            });
            platform::runOnMainQueue([self, destination, failure, showProgress] {
                // The display is shared by the whole application, so it is dismissed only by a
                // copy that showed it.
                if (showProgress)
                    ProgressHUD::dismiss();
                // Only the name of the last folder is shown, "Movies" for a file saved in a folder
                // of that name, not the whole path.
                const QString place = QFileInfo(destination).absoluteDir().dirName();
                if (failure.isEmpty()) {
                    Notice::show(
                        QCoreApplication::translate("ui::SystemActivities", "Saved to Files in %1")
                            .arg(place));
                } else {
                    qCWarning(lcSystemActivities)
                        << "could not save a copy as" << QFileInfo(destination).fileName() << ":"
                        << failure;
                    tellFailure(
                        QCoreApplication::translate("ui::SystemActivities", "Not Saved"),
                        QCoreApplication::translate("ui::SystemActivities",
                                                    "The movie could not be saved in %1: %2")
                            .arg(place, failure));
                }
                // The user has been told by now in either case; only the report to the sheet needs
                // the activity.
                if (self)
                    self->activityDidFinish(failure.isEmpty());
            });
        });
    }

    QString m_source;
};

// Hands the movie to the program the desktop plays such files with.
class OpenWithActivity : public Activity
{
public:
    QString activityType() const override { return ActivityType::OpenWith; }
    QString activityTitle() const override
    {
        return QCoreApplication::translate("ui::SystemActivities", "Open With");
    }
    Image activityImage() const override { return glyphIcon(Glyph::OpenWith); }
    bool canPerformWithActivityItems(const ActivityItems &items) const override
    {
        return !fileUrls(items).isEmpty();
    }
    void prepareWithActivityItems(const ActivityItems &items) override
    {
        const QList<QUrl> urls = fileUrls(items);
        // As with saving, the last file is the one used.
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
        // Other platforms, or a desktop without xdg-open, go on to QDesktopServices below.
        if (!xdgOpen.isEmpty() && m_url.isLocalFile()) {
            runHandler(
                this,
                xdgOpen,
                {QFileInfo(m_url.toLocalFile()).absoluteFilePath()},
                QCoreApplication::translate("ui::SystemActivities", "Cannot Open"),
                QCoreApplication::translate("ui::SystemActivities",
                                            "No program on this computer could open the movie."));
            // runHandler() finishes the activity itself later, so nothing more may be reported
            // here.
            return;
        }
        const bool opened = QDesktopServices::openUrl(m_url);
        if (!opened)
            tellFailure(
                QCoreApplication::translate("ui::SystemActivities", "Cannot Open"),
                QCoreApplication::translate("ui::SystemActivities",
                                            "No program on this computer could open the movie."));
        activityDidFinish(opened);
    }

private:
    QUrl m_url;
};

// A new mail in the user's mail program with the movie attached, through xdg-email.
class MailActivity : public Activity
{
public:
    // Looked up at each call, so the answer follows what is installed; an empty path means there
    // is no such program.
    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("xdg-email")); }

    QString activityType() const override { return ActivityType::Mail; }
    QString activityTitle() const override
    {
        return QCoreApplication::translate("ui::SystemActivities", "Mail");
    }
    Image activityImage() const override { return glyphIcon(Glyph::Mail); }
    bool canPerformWithActivityItems(const ActivityItems &items) const override
    {
        // Without xdg-email the activity is not offered at all.
        return !fileUrls(items).isEmpty() && !program().isEmpty();
    }
    void prepareWithActivityItems(const ActivityItems &items) override
    {
        // Cleared first, so a second prepare does not attach the earlier files again.
        m_files.clear();
        // Unlike saving and opening, mail takes all the files.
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
        // Two files and a text become --attach, first path, --attach, second path, --body, text.
        // Each is a separate argument, so spaces in a path need no quoting.
        for (const QString &file : std::as_const(m_files))
            arguments << QStringLiteral("--attach") << file;
        if (!m_body.isEmpty())
            arguments << QStringLiteral("--body") << m_body;
        runHandler(this,
                   xdgEmail,
                   arguments,
                   QCoreApplication::translate("ui::SystemActivities", "Cannot Write Mail"),
                   QCoreApplication::translate(
                       "ui::SystemActivities",
                       "The mail program could not be opened with the movie attached."));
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
    QString activityTitle() const override
    {
        return QCoreApplication::translate("ui::SystemActivities", "Copy");
    }
    Image activityImage() const override { return glyphIcon(Glyph::Copy); }
    bool canPerformWithActivityItems(const ActivityItems &items) const override
    {
        for (const ActivityItem &item : items) {
            // One text or URL is enough, and the URL need not be a local file.
            if (isUrlItem(item) || isStringItem(item))
                return true;
        }
        return false;
    }
    void prepareWithActivityItems(const ActivityItems &items) override
    {
        // Emptied first, so only the items of the latest prepare are copied.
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
        // Texts come first and URLs after them, one per line, whatever their order among the
        // items: a link followed by a text is copied as text, then link.
        QStringList lines = m_texts;
        for (const QUrl &url : std::as_const(m_urls))
            lines.append(url.toString());
        data->setText(lines.join(QLatin1Char('\n')));
        // The URLs are also offered as a list, so a program that accepts links or files can take
        // them as such and not only as text.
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

// Each call makes new objects, so what one sheet has prepared is not shared with another.
QList<ActivityPtr> makeSystemActivities()
{
    return {std::make_shared<SaveToFilesActivity>(),
            std::make_shared<OpenWithActivity>(),
            std::make_shared<MailActivity>(),
            std::make_shared<CopyActivity>()};
}

} // namespace ui
