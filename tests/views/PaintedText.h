#pragma once

// A paint device that keeps the text drawn on it, line by line, as the paint
// engine receives it: where each run of glyphs stands, what it says and in
// which colour. Shapes and pictures are dropped.
#include <QColor>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTextItem>
#include <algorithm>
#include <memory>

namespace ViewTest {

class PaintedText final : public QPaintDevice {
public:
    // One line of text: the runs drawn on one baseline, joined.
    struct Line {
        QRectF box;  // from the ascent above the baseline to the descent below
        QString text;
        QColor color;
        qreal baseline;
    };

    PaintedText(const QSize &size, qreal devicePixelRatio)
        : m_size(size), m_ratio(devicePixelRatio), m_engine(std::make_unique<Engine>(this))
    {
    }

    QPaintEngine *paintEngine() const override { return m_engine.get(); }

    // The lines drawn so far, top to bottom.
    QList<Line> lines() const
    {
        QList<Line> sorted = m_lines;
        std::sort(sorted.begin(), sorted.end(),
                  [](const Line &a, const Line &b) { return a.baseline < b.baseline; });
        return sorted;
    }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return qRound(m_size.width() * 25.4 / 96);
        case PdmHeightMM: return qRound(m_size.height() * 25.4 / 96);
        case PdmNumColors: return 0;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return qRound(m_ratio);
        case PdmDevicePixelRatioScaled: return qRound(m_ratio * devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine final : public QPaintEngine {
    public:
        explicit Engine(PaintedText *device) : QPaintEngine(AllFeatures), m_device(device) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        Type type() const override { return User; }

        void drawTextItem(const QPointF &position, const QTextItem &item) override
        {
            const QPointF at = painter()->transform().map(position);
            const QRectF box(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
            for (Line &line : m_device->m_lines) {
                if (qAbs(line.baseline - at.y()) < 0.01 && line.box.right() <= box.left() + 0.5) {
                    line.box = line.box.united(box);
                    line.text += item.text();
                    return;
                }
            }
            m_device->m_lines.append({box, item.text(), painter()->pen().color(), at.y()});
        }

    private:
        PaintedText *m_device;
    };

    QSize m_size;
    qreal m_ratio;
    QList<Line> m_lines;
    std::unique_ptr<Engine> m_engine;
};

} // namespace ViewTest
