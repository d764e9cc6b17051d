// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace media {

// The picture a player shows while it does not play: the movie's frame at a time, decoded
// off the main thread and drawn to fit, its aspect kept, on black. A newer request wins
// over one still being decoded. Main thread only.
class PosterFrame : public QWidget
{
    Q_OBJECT
public:
    explicit PosterFrame(QString moviePath, QWidget *parent = nullptr);
    ~PosterFrame() override;

    void showFrameAt(qint64 positionMs);
    QImage image() const { return m_image; }
    qint64 shownMs() const { return m_shownMs; } // -1 before the first frame

Q_SIGNALS:
    void frameShown(qint64 positionMs);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void frameDecoded(quint64 request, qint64 positionMs, const QImage &image);

    QString m_moviePath;
    QImage m_image;
    qint64 m_shownMs = -1;
    quint64 m_request = 0;
};

} // namespace media
