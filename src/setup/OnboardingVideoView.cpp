#include "setup/OnboardingVideoView.h"

#include "common/AppLocalization.h"
#include "common/RoundedRectPath.h"
#include "platform/VideoPlayback.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace quillora {

namespace {

/// Laid over the clip: rounds its corners off in the colour behind the frame and draws the
/// outline, so the clip's surface (which the player owns) needs no clipping of its own.
class FrameOverlay final : public QWidget {
public:
    explicit FrameOverlay(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath frame = roundedRectPath(box, OnboardingVideoView::cornerRadius);
        QPainterPath outside;
        outside.addRect(QRectF(rect()).adjusted(-1, -1, 1, 1));
        p.fillPath(outside.subtracted(frame), palette().color(QPalette::Window));
        QColor outline = palette().color(QPalette::WindowText);
        outline.setAlphaF(float(OnboardingVideoView::outlineOpacity));
        p.setPen(QPen(outline, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(frame);
    }
};

} // namespace

OnboardingVideoView::OnboardingVideoView(platform::VideoPlayback& playback, const QString& resourceName,
                                         bool reduceMotion, QWidget* parent)
    : QWidget(parent),
      m_playback(playback),
      m_resourceName(resourceName),
      m_reduceMotion(reduceMotion),
      m_hasClip(QFile::exists(clipPath(resourceName)))
{
    setFixedSize(frameSize);
    setAccessibleName(QString());
    m_frame = new FrameOverlay(this);
    m_frame->setGeometry(rect());
}

OnboardingVideoView::~OnboardingVideoView()
{
    // The surface is the player's; it goes with the player, before this view's children do.
    m_player.reset();
}

QString OnboardingVideoView::clipPath(const QString& resourceName)
{
    return QDir(AppLocalization::resourceBundle()).filePath(resourceName + QStringLiteral(".mp4"));
}

QString OnboardingVideoView::stillPath(const QString& resourceName)
{
    return QDir(AppLocalization::resourceBundle()).filePath(resourceName + QStringLiteral(".jpg"));
}

void OnboardingVideoView::setReduceMotion(bool reduceMotion)
{
    m_reduceMotion = reduceMotion;
    applyPlayback();
}

void OnboardingVideoView::makePlayer()
{
    if (m_player)
        return;
    m_player = m_playback.makePlayer();
    if (m_hasClip) {
        // Its first frame, shown until the clip plays and wherever it cannot.
        m_player->setStill(QImage(stillPath(m_resourceName)));
        m_hasClip = m_player->open(clipPath(m_resourceName));
        if (m_hasClip) {
            m_player->setMuted(true);
            m_player->setLoopsForever(true);
        }
    }
    if (QWidget* surface = m_player->surface()) {
        surface->setParent(this);
        surface->setGeometry(rect());
        surface->show();
    }
    m_frame->raise();
}

void OnboardingVideoView::applyPlayback()
{
    if (!m_player || !m_hasClip)
        return;
    if (m_reduceMotion) {
        if (m_player->isPlaying())
            m_player->pause();
    } else if (!m_player->isPlaying()) {
        m_player->play();
    }
}

void OnboardingVideoView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    makePlayer();
    applyPlayback();
}

void OnboardingVideoView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A page left, or its window closed or minimized: the decoder and its threads go, and the
    // clip starts over when the view shows again.
    m_player.reset();
}

void OnboardingVideoView::resizeEvent(QResizeEvent* event)
{
    if (QWidget* surface = m_player ? m_player->surface() : nullptr)
        surface->setGeometry(rect());
    m_frame->setGeometry(rect());
    QWidget::resizeEvent(event);
}

} // namespace quillora
