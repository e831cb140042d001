/*
 * Draws the brand mark and animates it as a waiting indicator. The outlines are parsed once from
 * path text; paintMark then scales them to the canvas and, given a loop value, moves each shape by
 * the pose that loaderPose derives from loaderWave. VelmoraLoader owns the looping animation,
 * which runs while the widget is visible and the shared MotionPreference does not ask for reduced
 * motion. Each animation tick just requests a repaint, and the paint event reads the current
 * value.
 */
#include "ui/loader.h"

#include "ui/theme.h"

#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>
#include <vector>

namespace ui {

namespace {

// The brand mark on its 64-unit grid: two rounded blocks meeting at the centre and a disc
// over the meeting point.
struct MarkShape {
    // The key by which loaderPose finds the shape and chooses its movement.
    const char* name;
    const char* outline;
    QColor colour;
    // The part of a loop by which the pulse starts later; the three shapes are a third apart.
    double phase;
};

// The order is the painting order, so the inner disc comes last and covers the meeting point.
const std::vector<MarkShape>& markShapes()
{
    static const std::vector<MarkShape> shapes {
        {"outer", "M8 26 C8 16 16 8 26 8 H32 V24 C32 28.4 28.4 32 24 32 H8 Z", palette::markOuter, 0.0},
        {"middle", "M56 38 C56 48 48 56 38 56 H32 V40 C32 35.6 35.6 32 40 32 H56 Z", palette::markMiddle, 1.0 / 3.0},
        {"inner", "M32 25 C35.9 25 39 28.1 39 32 C39 35.9 35.9 39 32 39 C28.1 39 25 35.9 25 32 C25 28.1 28.1 25 32 25 Z", palette::markInner,
         2.0 / 3.0},
    };
    return shapes;
}

// Parsed once per process.
const std::vector<QPainterPath>& markPaths()
{
    // Keeps the order of markShapes, because paintMark pairs outline and shape by index.
    static const std::vector<QPainterPath> paths = [] {
        std::vector<QPainterPath> result;
        for (const MarkShape& shape : markShapes())
            result.push_back(parseMarkPath(QString::fromLatin1(shape.outline)));
        return result;
    }();
    return paths;
}

// How many numbers complete one use of the command. Z gives 0, which makes parseMarkPath reject a
// number that follows it.
int arity(QChar command)
{
    switch (command.unicode()) {
    case 'M':
        return 2;
    case 'H':
    case 'V':
        return 1;
    case 'C':
        return 6;
    default:
        return 0;
    }
}

constexpr double kMarkGrid = 64.0;
// Degrees; negative turns counter-clockwise in Qt's coordinates, where y points down.
constexpr double kMarkTilt = -5.0;
constexpr int kLoopMs = 1600;

} // namespace

MarkPathError::MarkPathError(const QString& command)
    : std::runtime_error(QStringLiteral("Unsupported path command \"%1\"").arg(command).toStdString())
{
}

QPainterPath parseMarkPath(const QString& text)
{
    // A minus sign or a second decimal point starts a new number: "8-3" reads as 8 and -3, "1.5.5"
    // as 1.5 and .5.
    static const QRegularExpression tokens(QStringLiteral("[MHVCZ]|-?\\d*\\.?\\d+"));
    QPainterPath path;
    QChar command;
    std::vector<double> numbers;
    // The last end point. It is kept apart from the path because H and V replace one coordinate
    // and need the other.
    QPointF current;
    bool reopen = false; // after Z the next drawing command continues from the current point

    auto apply = [&] {
        const QChar c = command;
        // closeSubpath leaves Qt's path position at (0, 0), so without this move the next line or
        // curve would start at the origin.
        if (reopen && c != QLatin1Char('M'))
            path.moveTo(current);
        reopen = false;
        switch (c.unicode()) {
        case 'M':
            current = {numbers[0], numbers[1]};
            path.moveTo(current);
            break;
        case 'H':
            current.setX(numbers[0]);
            path.lineTo(current);
            break;
        case 'V':
            current.setY(numbers[0]);
            path.lineTo(current);
            break;
        case 'C':
            current = {numbers[4], numbers[5]};
            path.cubicTo(QPointF(numbers[0], numbers[1]), QPointF(numbers[2], numbers[3]), current);
            break;
        default:
            break;
        }
        // The command stays set while its numbers go, which is what lets it repeat: "H10 20" draws
        // a line to x = 10 and then one to x = 20.
        numbers.clear();
    };

    auto it = tokens.globalMatch(text);
    while (it.hasNext()) {
        const QString token = it.next().captured(0);
        const QChar first = token.at(0);
        if (first.isLetter()) {
            command = first;
            numbers.clear();
            if (command == QLatin1Char('Z')) {
                path.closeSubpath();
                reopen = true;
            }
            continue;
        }
        // A number: it belongs to the current command, which must take numbers.
        if (command.isNull() || arity(command) == 0)
            throw MarkPathError(command.isNull() ? QString() : QString(command));
        numbers.push_back(token.toDouble());
        if (static_cast<int>(numbers.size()) == arity(command))
            apply();
    }
    return path;
}

// A raised cosine over the active part: m = 0 gives 0, 0.155 gives 0.5, 0.31 gives the peak 1, and
// at 0.62 it is back to 0.
double loaderWave(double t, double phase)
{
    double m = std::fmod(t - phase, 1.0);
    // fmod keeps the sign of its first operand. With t = 0 and phase 1/3 it gives -1/3, which
    // becomes 2/3 and falls in the still part.
    if (m < 0)
        m += 1.0;
    if (m >= 0.62)
        return 0.0;
    return (1.0 - std::cos(2.0 * std::numbers::pi * m / 0.62)) / 2.0;
}

// At the peak (w = 1) the two blocks move 2.6 units apart from the centre along the diagonal and
// turn by -7°, while the disc turns 9° and shrinks to 0.84. An unknown name gets the rest pose.
MarkPose loaderPose(const QString& shape, double t)
{
    for (const MarkShape& s : markShapes()) {
        if (shape != QLatin1String(s.name))
            continue;
        const double w = loaderWave(t, s.phase);
        if (shape == QLatin1String("outer"))
            return {-2.6 * w, -2.6 * w, -7 * w, 1};
        if (shape == QLatin1String("middle"))
            return {2.6 * w, 2.6 * w, -7 * w, 1};
        return {0, 0, 9 * w, 1 - 0.16 * w};
    }
    return {};
}

void paintMark(QPainter& painter, const QSizeF& size, std::optional<double> t, std::optional<QColor> colour)
{
    const double side = std::min(size.width(), size.height());
    if (side <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.scale(side / kMarkGrid, side / kMarkGrid);
    // Moves the origin to the grid's centre so that the tilt turns the mark about (32, 32) and not
    // about its corner.
    painter.translate(32, 32);
    painter.rotate(kMarkTilt);
    painter.translate(-32, -32);
    const auto& shapes = markShapes();
    const auto& paths = markPaths();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        painter.save();
        if (t) {
            const MarkPose pose = loaderPose(QString::fromLatin1(shapes[i].name), *t);
            // The pivot is the shape's own centre. Painter transforms act on points in reverse
            // order: the centre goes to the origin, then come scale and rotation, then the way
            // back plus the pose's offset.
            const QPointF centre = paths[i].boundingRect().center();
            painter.translate(pose.dx + centre.x(), pose.dy + centre.y());
            painter.rotate(pose.rotation);
            painter.scale(pose.scale, pose.scale);
            painter.translate(-centre.x(), -centre.y());
        }
        painter.setBrush(colour ? *colour : shapes[i].colour);
        painter.drawPath(paths[i]);
        painter.restore();
    }
    painter.restore();
}

MotionPreference& MotionPreference::instance()
{
    // Allocated on first use and not deleted, so the reference remains valid while other statics
    // are destroyed at exit.
    static MotionPreference* preference = new MotionPreference();
    return *preference;
}

void MotionPreference::setReduced(bool reduced)
{
    if (m_reduced == reduced)
        return;
    m_reduced = reduced;
    Q_EMIT changed(reduced);
}

VelmoraLoader::VelmoraLoader(int size, QWidget* parent, QString label, std::optional<QColor> colour)
    : QWidget(parent)
    , m_size(size)
    , m_label(std::move(label))
    , m_colour(colour)
    , m_animation(new QVariantAnimation(this))
{
    setFixedSize(size, size);
    setAccessibleName(m_label);
    // Clicks pass through to whatever lies under the loader.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kLoopMs);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // Passing this as the context ends the connection when the loader is destroyed, although the
    // preference lives on.
    connect(&MotionPreference::instance(), &MotionPreference::changed, this, [this] { followMotionPreference(); });
}

VelmoraLoader::~VelmoraLoader() = default;

void VelmoraLoader::setColour(std::optional<QColor> colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

bool VelmoraLoader::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

double VelmoraLoader::loopValue() const
{
    // A stopped animation can still hold its last value, so the running state is tested first.
    return isAnimating() ? m_animation->currentValue().toDouble() : 0.0;
}

// The one place that starts the animation. A loader already running is left alone, so a repeated
// call does not make the loop jump back.
void VelmoraLoader::followMotionPreference()
{
    if (MotionPreference::instance().reduced() || !isVisible()) {
        m_animation->stop();
        m_animation->setCurrentTime(0);
    } else if (m_animation->state() != QAbstractAnimation::Running) {
        m_animation->start();
    }
    update();
}

void VelmoraLoader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followMotionPreference();
}

void VelmoraLoader::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_animation->stop();
}

void VelmoraLoader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Rest is passed as none because 0 would look different: at t = 0 the disc, with phase 2/3, is
    // close to its peak.
    std::optional<double> t;
    if (isAnimating())
        t = m_animation->currentValue().toDouble();
    paintMark(painter, size(), t, m_colour);
}

VelmoraLoadingView::VelmoraLoadingView(int size, QWidget* parent)
    : QWidget(parent)
    , m_loader(new VelmoraLoader(size, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_loader, 0, Qt::AlignCenter);
    layout->addStretch();
}

PoweredByVelmora::PoweredByVelmora(QWidget* parent)
    : QLabel(QStringLiteral("Velmora altyapısıyla"), parent)
{
    setObjectName(QStringLiteral("powered-by-velmora"));
    setAlignment(Qt::AlignCenter);
    setFont(appFont(TextStyle::bodySmall));
    // Changes a copy of the palette; WindowText is the role a QLabel draws its text with.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, palette::faint);
    setPalette(pal);
}

} // namespace ui
