// The video list with ten thousand recordings: the time from launch to the first painted
// list, against the same launch with an empty library, and one full scroll from top to
// bottom with the time of each frame.
//
//   bench_list [--records N] [--runs N]
//
// Each launch runs in a fresh process (the store and the theme are process-wide), on the
// platform the environment names (offscreen when none).

#include "app/AppDelegate.h"
#include "library/MainViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "store/VTCoreDataManager.h"
#include "store/Video.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

void seedLibrary(const QString &home, int records)
{
    qputenv("VANTORY_HOME", home.toUtf8());
    QDir().mkpath(home + QStringLiteral("/Documents"));
    // A few distinct thumbnails, each record with its own file as the intake writes them.
    const QColor colours[] = {QColor(0x8a, 0x5a, 0x32),
                              QColor(0x2c, 0x6e, 0x8a),
                              QColor(0x6a, 0x8a, 0x2c),
                              QColor(0x8a, 0x2c, 0x5c)};
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-30);
    for (int i = 0; i < records; ++i) {
        const QString name = QStringLiteral("movie-%1").arg(i, 5, 10, QChar(u'0'));
        QImage thumbnail(120, 200, QImage::Format_RGB32);
        thumbnail.fill(colours[i % 4]);
        thumbnail.save(home + QStringLiteral("/Documents/") + name + QStringLiteral(".png"), "PNG");
        VideoPtr video = Video::newObject();
        video->setComment(start.addSecs(i * 60).toString(Qt::ISODate));
        video->setFileUrl(QStringLiteral("Documents/") + name + QStringLiteral(".m4v"));
        video->setThumbnailUrl(QStringLiteral("Documents/") + name + QStringLiteral(".png"));
        video->setDate(start.addSecs(i * 60));
    }
    VTCoreDataManager::sharedDataManager()->saveContext();
    VTCoreDataManager::sharedDataManager()->fullSave();
    VTCoreDataManager::resetSharedDataManagerForTesting();
}

// Notes the first paint of the list's rows (or of the empty list), wherever it happens,
// launch included.
class PaintWatch : public QObject
{
public:
    PaintWatch(int expectedRows, const QElapsedTimer &clock)
        : m_expected(expectedRows)
        , m_clock(clock)
    { }
    bool painted() const { return m_painted; }
    double paintedAtMs() const { return m_paintedAtMs; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_painted || event->type() != QEvent::Paint)
            return false;
        auto *table = qobject_cast<ui::TableView *>(watched->parent());
        if (table && table->viewport() == watched && table->objectName() == u"videoTable"
            && table->numberOfRowsInSection(0) == m_expected
            && (m_expected == 0 || !table->visibleCells().isEmpty())) {
            // The paint itself is done when the filter returns; its start is close enough.
            m_painted = true;
            m_paintedAtMs = double(m_clock.nsecsElapsed()) / 1e6;
        }
        return false;
    }

private:
    int m_expected;
    const QElapsedTimer &m_clock;
    bool m_painted = false;
    double m_paintedAtMs = 0;
};

// One launch in this process: prints the milliseconds to the first painted list.
int launchOnce(const QString &home, int expectedRows)
{
    qputenv("VANTORY_HOME", home.toUtf8());
    QElapsedTimer clock;
    clock.start();
    PaintWatch watch(expectedRows, clock);
    qApp->installEventFilter(&watch);
    AppDelegate delegate;
    ui::Application application(&delegate);
    application.finishLaunching();
    QDeadlineTimer deadline(60000);
    while (!watch.painted() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = watch.paintedAtMs();
    qApp->removeEventFilter(&watch);
    if (!watch.painted()) {
        std::fprintf(stderr, "bench_list: the list was never painted\n");
        return 1;
    }
    std::printf("%.3f\n", ms);
    return 0;
}

std::vector<double> launches(const QString &home, int rows, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--launch"), home, QStringLiteral("--rows"), QString::number(rows)});
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            std::fprintf(stderr, "bench_list: a launch failed\n");
            return {};
        }
        times.push_back(QString::fromUtf8(child.readAllStandardOutput()).trimmed().toDouble());
    }
    return times;
}

int scrollThrough(const QString &home, int rows)
{
    qputenv("VANTORY_HOME", home.toUtf8());
    AppDelegate delegate;
    ui::Application application(&delegate);
    application.finishLaunching();
    ui::TableView *table = delegate.mainViewController()->tableView();
    QDeadlineTimer deadline(60000);
    while ((table->numberOfRowsInSection(0) != rows || table->isAnimatingRows())
           && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (table->numberOfRowsInSection(0) != rows) {
        std::fprintf(stderr, "bench_list: the list did not load\n");
        return 1;
    }
    // A quick flick: a screenful and a half a frame, as far as the list goes.
    const int step = table->viewport()->height() * 3 / 2;
    const int bottom = table->verticalScrollBar()->maximum();
    std::vector<double> frames;
    QElapsedTimer total;
    total.start();
    for (int y = 0; y <= bottom; y += step) {
        QElapsedTimer frame;
        frame.start();
        table->setContentOffset(QPoint(0, y));
        table->viewport()->repaint();
        frames.push_back(double(frame.nsecsElapsed()) / 1e6);
    }
    const double totalMs = double(total.nsecsElapsed()) / 1e6;
    std::printf("full scroll, %d rows, %zu frames of %d points: %.1f ms in all\n",
                rows,
                frames.size(),
                step,
                totalMs);
    std::printf(
        "  per frame (scroll and paint): median %.3f ms, 95th percentile %.3f ms, worst %.3f ms\n",
        median(frames),
        percentile(frames, 0.95),
        *std::max_element(frames.begin(), frames.end()));
    std::printf("  cells alive at the end: %lld\n",
                qlonglong(table->findChildren<ui::TableViewCell *>().size()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setApplicationName(QStringLiteral("Vantory"));
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption recordsOption(QStringLiteral("records"),
                                           QStringLiteral("Records in the full library."),
                                           QStringLiteral("n"),
                                           QStringLiteral("10000"));
    const QCommandLineOption runsOption(QStringLiteral("runs"),
                                        QStringLiteral("Launches of each library."),
                                        QStringLiteral("n"),
                                        QStringLiteral("5"));
    const QCommandLineOption launchOption(
        QStringLiteral("launch"), QStringLiteral("(internal) one launch"), QStringLiteral("home"));
    const QCommandLineOption rowsOption(QStringLiteral("rows"),
                                        QStringLiteral("(internal) rows expected"),
                                        QStringLiteral("n"),
                                        QStringLiteral("0"));
    parser.addOptions({recordsOption, runsOption, launchOption, rowsOption});
    parser.addHelpOption();
    parser.process(app);
    if (parser.isSet(launchOption))
        return launchOnce(parser.value(launchOption), parser.value(rowsOption).toInt());

    const int records = qMax(1, parser.value(recordsOption).toInt());
    const int runs = qMax(1, parser.value(runsOption).toInt());
    QTemporaryDir emptyHome;
    QTemporaryDir fullHome;
    if (!emptyHome.isValid() || !fullHome.isValid())
        return 1;
    QDir().mkpath(emptyHome.path() + QStringLiteral("/Documents"));
    QElapsedTimer seeding;
    seeding.start();
    seedLibrary(fullHome.path(), records);
    std::printf("seeded %d records with thumbnails in %.1f s\n",
                records,
                double(seeding.elapsed()) / 1000.0);

    const std::vector<double> empty = launches(emptyHome.path(), 0, runs);
    const std::vector<double> full = launches(fullHome.path(), records, runs);
    if (empty.empty() || full.empty())
        return 1;
    // The list's first fetch alone, in a store built anew each time, as at a launch.
    std::vector<double> fetches;
    qputenv("VANTORY_HOME", fullHome.path().toUtf8());
    for (int i = 0; i < runs; ++i) {
        VTCoreDataManager::resetSharedDataManagerForTesting();
        QElapsedTimer fetch;
        fetch.start();
        const auto all = Video::allSortedByKey(QStringLiteral("date"), false);
        fetches.push_back(double(fetch.nsecsElapsed()) / 1e6);
        if (!all || all->size() != records)
            return 1;
    }
    VTCoreDataManager::resetSharedDataManagerForTesting();
    const double ratio = median(full) / median(empty);
    std::printf("launch to first painted list, median of %d launches:\n", runs);
    std::printf("  empty library:        %8.1f ms\n", median(empty));
    std::printf("  %5d records:        %8.1f ms\n", records, median(full));
    std::printf("  ratio: %.2f (goal: at most 1.50) %s\n", ratio, ratio <= 1.5 ? "met" : "NOT MET");
    std::printf("  of which the store's sorted fetch of %d records (open included): %.1f ms\n",
                records,
                median(fetches));
    return scrollThrough(fullHome.path(), records);
}
