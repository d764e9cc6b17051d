// SPDX-License-Identifier: GPL-3.0-or-later
// The video list's launch, measured as a user meets it: from the exec of the vantory
// program to the first frame of its window that reaches the X server with the list painted
// (the rows' thumbnails on the screen, or the empty list's first frame), watched from outside
// by reading the screen of an Xvfb server of this bench's own. Library sizes are launched in
// turn within every round (the order turns each round). Then one full scroll from top to
// bottom in this process, with the time of each frame.
//
//   bench_list [--records 10000,100000] [--runs N]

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
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <xcb/xcb.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace {

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values: index 2 of four.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// With 100 values and p 0.95 the index is 95, the 96th smallest; the clamp keeps p = 1 on the last
// value.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Every seeded thumbnail is filled with this colour and XServer::look() counts exact matches, so
// the thumbnails are saved in a lossless format.
const QColor kMarker(0x13, 0xa7, 0x5e);

// Fills the store through the application's own classes in this process. The home is set before
// the first store call, and the shared manager is dropped at the end, so that the next library is
// not written through a manager opened for this one.
void seedLibrary(const QString &home, int records)
{
    qputenv("VANTORY_HOME", home.toUtf8());
    QDir().mkpath(home + QStringLiteral("/Documents"));
    // Each record with its own file as the intake writes them, in a colour the screen
    // watch looks for.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-30);
    for (int i = 0; i < records; ++i) {
        // Padded to five digits: record 7 becomes movie-00007, while record 100000 would keep its
        // six.
        const QString name = QStringLiteral("movie-%1").arg(i, 5, 10, QChar(u'0'));
        QImage thumbnail(120, 200, QImage::Format_RGB32);
        thumbnail.fill(kMarker);
        thumbnail.save(home + QStringLiteral("/Documents/") + name + QStringLiteral(".png"), "PNG");
        VideoPtr video = Video::newObject();
        video->setComment(start.addSecs(i * 60).toString(Qt::ISODate));
        // Only the path is recorded; no movie file is written for it.
        video->setFileUrl(QStringLiteral("Documents/") + name + QStringLiteral(".m4v"));
        video->setThumbnailUrl(QStringLiteral("Documents/") + name + QStringLiteral(".png"));
        // Dates a minute apart are all different, which leaves the sort by date a single possible
        // order.
        video->setDate(start.addSecs(i * 60));
    }
    VTCoreDataManager::sharedDataManager()->saveContext();
    VTCoreDataManager::sharedDataManager()->fullSave();
    VTCoreDataManager::resetSharedDataManagerForTesting();
}

// An Xvfb server of our own, for the launches to show their windows on.
class XServer
{
public:
    // Returns true only once the server has reported its display and the connection to it works.
    // After a failure the destructor still ends whatever was started.
    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const std::string fd = std::to_string(fds[1]);
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return false;
        const std::string path = QFile::encodeName(xvfb).toStdString();
        // With -displayfd the server picks a free display itself and writes its number to the
        // given descriptor once it is ready, so no number is fixed here and no polling is needed.
        // The -br option makes the bare screen black, on which look() relies to tell a painted
        // window from none.
        std::vector<std::string> argv {
            path, "-displayfd", fd, "-screen", "0", "480x800x24", "-nolisten", "tcp", "-br"};
        std::vector<char *> args;
        for (std::string &arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        // No file actions are passed, so the child inherits the pipe's write end under the same
        // number that its arguments name.
        if (posix_spawn(&m_pid, path.c_str(), nullptr, nullptr, args.data(), environ) != 0)
            return false;
        // Our copy of the write end has to go before the read: with it open, a server that dies
        // without writing would leave the read waiting for ever instead of returning 0.
        close(fds[1]);
        char number[16] = {};
        const ssize_t got = read(fds[0], number, sizeof number - 1);
        close(fds[0]);
        if (got <= 0)
            return false;
        // The number arrives as text with a newline, so "99\n" becomes ":99".
        m_display = ":" + std::to_string(std::atoi(number));
        m_connection = xcb_connect(m_display.c_str(), nullptr);
        // A failed xcb_connect still hands back a connection object, so the error has to be asked
        // for.
        if (!m_connection || xcb_connection_has_error(m_connection))
            return false;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_width = screen->width_in_pixels;
        m_height = screen->height_in_pixels;
        return true;
    }
    // The connection is closed before its server is told to stop, and the wait reaps the child.
    // Both guards make this work for an object whose start() failed early or never ran.
    ~XServer()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string &display() const { return m_display; }

    // Counts the pixels of the screen that are not black and those of the marker colour.
    bool look(int *painted, int *marked)
    {
        // The image of the root window includes the windows visible on it, so this sees what a
        // user would, without knowing the program's window.
        xcb_get_image_cookie_t cookie = xcb_get_image(
            m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 0, 0, m_width, m_height, ~0u);
        xcb_get_image_reply_t *reply = xcb_get_image_reply(m_connection, cookie, nullptr);
        if (!reply)
            return false;
        // At depth 24 each pixel takes four bytes here; the top one carries no colour and is
        // masked off before comparing.
        const auto *pixels = reinterpret_cast<const uint32_t *>(xcb_get_image_data(reply));
        const int count = xcb_get_image_data_length(reply) / 4;
        const uint32_t marker = kMarker.rgb() & 0xffffff;
        *painted = *marked = 0;
        for (int i = 0; i < count; ++i) {
            const uint32_t pixel = pixels[i] & 0xffffff;
            *painted += pixel != 0;
            *marked += pixel == marker;
        }
        // The reply is allocated by xcb and belongs to the caller; one is fetched at every look,
        // so keeping them would add up quickly.
        std::free(reply);
        return true;
    }

private:
    // Stays -1 until the spawn, which tells the destructor that there is no process to end.
    pid_t m_pid = -1;
    std::string m_display;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    uint16_t m_width = 0;
    uint16_t m_height = 0;
};

struct Launch
{
    // Negative means that no accepted frame was seen; main ends the bench on it.
    double firstFrameMs = -1;
    double rssKb = 0; // three seconds after the first frame, the whole library loaded
};

// Reads the memory resident now, not its peak, and gives 0 when the process or the line is not
// there.
long residentKb(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// One launch of the program on the bench's X server, timed from its exec.
Launch launchOnce(
    XServer &x, const std::string &program, const QString &home, const QString &xdg, bool rows)
{
    // This process has its own values for some of these variables: main may have set the platform
    // to offscreen and seeding has changed the home. They are taken out before the new ones are
    // added, so that the program never finds one name twice.
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0
            && entry.rfind("VANTORY_HOME=", 0) != 0 && entry.rfind("XDG_", 0) != 0)
            env.push_back(entry);
    }
    const std::string xdgDir = QFile::encodeName(xdg).toStdString();
    env.push_back("DISPLAY=" + x.display());
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("VANTORY_HOME=" + QFile::encodeName(home).toStdString());
    env.push_back("XDG_CONFIG_HOME=" + xdgDir + "/config");
    env.push_back("XDG_DATA_HOME=" + xdgDir + "/data");
    env.push_back("XDG_CACHE_HOME=" + xdgDir + "/cache");
    env.push_back("XDG_RUNTIME_DIR=" + xdgDir + "/runtime");
    // The pointers are collected only when env is complete, as a later push_back could move the
    // strings they point into.
    std::vector<char *> envp;
    for (std::string &entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = program;
    char *argv[] = {path.data(), nullptr};

    Launch launch;
    // Read after the environment is built, so that only the spawn and what follows it count.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return launch;
    const auto deadline = start + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // The time is taken before the screen is asked for, so fetching and counting the pixels
        // does not add to the result.
        const auto asked = std::chrono::steady_clock::now();
        // With records, more than 100 marker pixels are required: a window that has painted its
        // background but no thumbnails yet does not count. An empty library has no thumbnails, so
        // there any pixel that is not black is enough.
        int painted = 0, marked = 0;
        if (!x.look(&painted, &marked))
            break;
        // A frame of the window is there; with records, one that shows the rows.
        if (painted > 0 && (!rows || marked > 100)) {
            launch.firstFrameMs = std::chrono::duration<double, std::milli>(asked - start).count();
            break;
        }
        // The program has ended without showing an accepted frame. This call has reaped it, and -1
        // keeps the code below from signalling a process id that is no longer ours.
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            break;
        }
        // A pause between looks, so that watching takes little from the launch it watches
        // (the two may share a core): about 2 ms of resolution.
        usleep(2000);
    }
    if (pid > 0) {
        // Comes after the frame time is stored, so the pause affects only the memory figure.
        usleep(3000 * 1000);
        launch.rssKb = double(residentKb(pid));
        kill(pid, SIGTERM);
        int status = 0;
        // Gives the program about five seconds, 500 waits of 10 ms, to leave on its own.
        for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i)
            usleep(10 * 1000);
        // Zero means that it is still running. If the loop has already reaped it, waitpid returns
        // -1 here and the kill is skipped.
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    // The server clears the screen once the window has gone.
    for (int i = 0; i < 500; ++i) {
        // Waiting for a black screen keeps the pixels of this window from being taken for the next
        // launch's first frame. The wait is bounded to 500 looks.
        int painted = 0, marked = 0;
        if (!x.look(&painted, &marked) || painted == 0)
            break;
        usleep(2000);
    }
    return launch;
}

// Runs the real application in this process on the given home and returns 1 if the list has not
// reached the expected row count within 60 seconds.
int scrollThrough(const QString &home, int rows)
{
    qputenv("VANTORY_HOME", home.toUtf8());
    AppDelegate delegate;
    ui::Application application(&delegate);
    application.finishLaunching();
    ui::TableView *table = delegate.mainViewController()->tableView();
    QDeadlineTimer deadline(60000);
    // Row count and animation are both waited for, since rows still moving would add their own
    // work to the frames timed below.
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
    // If the viewport is 600 high, the step is 900; with a bottom of 2000 the frames are at 0, 900
    // and 1800. The first frame at 0 is drawn even when nothing can scroll, so the figures below
    // have at least one value.
    for (int y = 0; y <= bottom; y += step) {
        QElapsedTimer frame;
        frame.start();
        table->setContentOffset(QPoint(0, y));
        // repaint() paints before it returns, so the frame's time includes the painting; update()
        // would leave it to the event loop, outside the clock.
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
    // Searches the table's whole tree of children; the number can be set against the row count to
    // see how far cells are reused.
    std::printf("  cells alive at the end: %lld\n",
                qlonglong(table->findChildren<ui::TableViewCell *>().size()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before QApplication is built, which picks its platform then. A value given by
    // the caller is kept; the launched programs get xcb either way.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setApplicationName(QStringLiteral("Vantory"));
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption recordsOption(QStringLiteral("records"),
                                           QStringLiteral("Records of the full libraries."),
                                           QStringLiteral("n,n"),
                                           QStringLiteral("10000,100000"));
    const QCommandLineOption runsOption(QStringLiteral("runs"),
                                        QStringLiteral("Launches of each library."),
                                        QStringLiteral("n"),
                                        QStringLiteral("7"));
    parser.addOptions({recordsOption, runsOption});
    parser.addHelpOption();
    parser.process(app);

    // The empty library always comes first, as the ratios below divide by index 0. Entries that
    // are not positive numbers are dropped: "10000,abc,-5" gives 0 and 10000.
    std::vector<int> sizes {0};
    for (const QString &n : parser.value(recordsOption).split(u','))
        if (n.toInt() > 0)
            sizes.push_back(n.toInt());
    // At least one run, so that the medians and the smallest and largest times have a value to
    // work on.
    const int runs = qMax(1, parser.value(runsOption).toInt());
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    // Runs parallel to sizes: homes[i] holds the library of sizes[i] records.
    std::vector<QString> homes;
    for (const int records : sizes) {
        const QString home = scratch.filePath(QStringLiteral("home-%1").arg(records));
        QDir().mkpath(home + QStringLiteral("/Documents"));
        QElapsedTimer seeding;
        seeding.start();
        if (records > 0) {
            seedLibrary(home, records);
            std::printf("seeded %d records with thumbnails in %.1f s\n",
                        records,
                        double(seeding.elapsed()) / 1000.0);
            std::fflush(stdout);
        }
        homes.push_back(home);
    }
    const QString xdg = scratch.filePath(QStringLiteral("xdg"));
    for (const char *sub : {"config", "data", "cache", "runtime"})
        QDir().mkpath(xdg + u'/' + QLatin1String(sub));
    // The runtime directory is meant to be its owner's alone, and Qt checks its permissions.
    QFile::setPermissions(xdg + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    XServer x;
    if (!x.start()) {
        std::fprintf(stderr, "bench_list: could not start Xvfb\n");
        return 1;
    }
    const std::string program = VANTORY_PROGRAM;
    // One launch of each first, unmeasured: the program and its libraries in the page cache.
    for (std::size_t i = 0; i < sizes.size(); ++i)
        launchOnce(x, program, homes[i], xdg, sizes[i] > 0);
    std::vector<std::vector<double>> times(sizes.size()), rss(sizes.size());
    for (int round = 0; round < runs; ++round) {
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            // With three sizes the rounds go 0 1 2, then 1 2 0, then 2 0 1, so no size always
            // follows the same pause or always comes first.
            const std::size_t i = (k + std::size_t(round)) % sizes.size();
            const Launch launch = launchOnce(x, program, homes[i], xdg, sizes[i] > 0);
            // One failed launch ends the bench, so the medians never rest on fewer runs than the
            // heading states.
            if (launch.firstFrameMs < 0) {
                std::fprintf(
                    stderr, "bench_list: a launch with %d records showed no list\n", sizes[i]);
                return 1;
            }
            times[i].push_back(launch.firstFrameMs);
            rss[i].push_back(launch.rssKb);
        }
    }
    std::printf("exec to the first frame of the list on the X server, %d launches each, "
                "sizes in turn:\n",
                runs);
    for (std::size_t i = 0; i < sizes.size(); ++i)
        std::printf("  %6d records: median %7.1f ms (%.1f to %.1f), resident %.1f MB\n",
                    sizes[i],
                    median(times[i]),
                    *std::min_element(times[i].begin(), times[i].end()),
                    *std::max_element(times[i].begin(), times[i].end()),
                    median(rss[i]) / 1024.0);
    // The memory figure spreads the growth over the empty library across the records: 130000 KB
    // against 80000 KB with 10000 records is 5 KB each.
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        const double ratio = median(times[i]) / median(times[0]);
        std::printf("  %6d records / empty: %.2f (goal %s), memory %.2f KB a record (goal about "
                    "1.2 or less)\n",
                    sizes[i],
                    ratio,
                    sizes[i] >= 100000 ? "<= 1.3" : "<= 1.1",
                    (median(rss[i]) - median(rss[0])) / sizes[i]);
    }
    // The list's first fetch alone, in a store built anew each time, as at a launch.
    const int largest = sizes.back();
    // The last entry of sizes has its home at the end of homes; that library serves both the
    // fetches and the scroll.
    qputenv("VANTORY_HOME", homes.back().toUtf8());
    std::vector<double> fetches;
    for (int i = 0; i < runs; ++i) {
        // Dropping the manager before each clock starts makes every run open the store again, so
        // the opening is part of each time.
        VTCoreDataManager::resetSharedDataManagerForTesting();
        QElapsedTimer fetch;
        fetch.start();
        const auto all = Video::allSortedByKey(QStringLiteral("date"), false);
        fetches.push_back(double(fetch.nsecsElapsed()) / 1e6);
        // Checked after the clock is read. A wrong count ends the bench, since its time would
        // describe another fetch.
        if (!all || all->size() != largest)
            return 1;
    }
    // The launch's own first fetch: a screenful, newest first.
    std::vector<double> firstFetches;
    for (int i = 0; i < runs; ++i) {
        VTCoreDataManager::resetSharedDataManagerForTesting();
        QElapsedTimer fetch;
        fetch.start();
        const auto first = Video::allSortedByKey(QStringLiteral("date"), false, 14);
        firstFetches.push_back(double(fetch.nsecsElapsed()) / 1e6);
        // A library of fewer than 14 records returns all it has, hence the smaller of the two.
        if (!first || first->size() != std::min(14, largest))
            return 1;
    }
    // Lets the application in scrollThrough() open the store itself instead of finding the one
    // used for these fetches.
    VTCoreDataManager::resetSharedDataManagerForTesting();
    std::printf("  the store's sorted fetch of %d records (open included): %.1f ms; of the "
                "newest 14: %.1f ms\n",
                largest,
                median(fetches),
                median(firstFetches));
    // With only the empty library there is nothing to scroll, and the bench ends successfully
    // here.
    return largest > 0 ? scrollThrough(homes.back(), largest) : 0;
}
