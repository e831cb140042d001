/*
 * Reads a widget's text by rendering it through a paint engine that drops shapes and pixmaps and
 * collects text items. `drawnTexts()` makes a fresh device for each call, so texts from earlier
 * renders never mix in.
 */
#include "support/shown_texts.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QRegularExpression>
#include <QTextItem>
#include <QWidget>

namespace testing_support {

namespace {

// Keeps the text of every text item drawn on it and nothing else.
class TextKeepingEngine final : public QPaintEngine {
public:
    // Claims every feature so that QPainter has no reason to emulate one and turn text into
    // something else before it gets here.
    TextKeepingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    using QPaintEngine::drawPolygon;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override { }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
    void drawPath(const QPainterPath&) override { }
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
    [[nodiscard]] Type type() const override { return QPaintEngine::User; }

    QStringList texts;
};

class TextKeepingDevice final : public QPaintDevice {
public:
    explicit TextKeepingDevice(QSize size)
        : m_size(size)
    {
    }

    // `paintEngine()` is const but must hand out a writable engine, hence the mutable member.
    [[nodiscard]] QPaintEngine* paintEngine() const override { return &m_engine; }
    [[nodiscard]] QStringList texts() const { return m_engine.texts; }

protected:
    [[nodiscard]] int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // Matches the 96 dpi reported below: 960 pixels are 254 mm.
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt reads this ratio as fixed point, so the bare scale means 1.0.
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    mutable TextKeepingEngine m_engine;
};

} // namespace

QStringList drawnTexts(QWidget* widget)
{
    if (!widget || widget->size().isEmpty())
        return {};
    TextKeepingDevice device(widget->size());
    // `DrawChildren` alone leaves out the window background; the widget's own painting is still
    // included.
    widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.texts();
}

QStringList numbersIn(const QString& text)
{
    // A separator counts only between digits: "1.234,50" is one number, "3, 4" is two, and a full
    // stop after a number is left out. Signs are not kept.
    static const QRegularExpression number(QStringLiteral("\\d+(?:[.,]\\d+)*"));
    QStringList found;
    for (auto it = number.globalMatch(text); it.hasNext();)
        found << it.next().captured(0);
    return found;
}

} // namespace testing_support
