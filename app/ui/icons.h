#pragma once

// The kit's small line icons, drawn from geometry on a 24-unit grid so they stay sharp at any
// size and take any colour of the palette.

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace ui {

enum class Icon {
    none,
    search,
    close,
    chevronLeft,
    chevronRight,
    chevronDown,
    arrowBack,
    more,
    error,
    warning,
    checkCircle,
    info,
    chat,
    trash,
    add,
    check,
    edit,
    noEntry,
    construction,
    link,
    localNetwork,
    eye,
    cloudOff,
    image,
    qrCode,
    refresh,
    copy,
    inbox,
    arrowUp,
    arrowDown,
    table,
    pauseCircle,
    personAdd,
    personRemove,
    personCheck,
    mail,
    send,
    place,
    locationOff,
    editLocation,
    linkOff,
    devices,
    phone,
    lock,
    // Point-of-sale screens: keypad, steppers, sending, kitchen states, payment methods.
    remove,
    backspace,
    clock,
    flame,
    serviceBell,
    help,
    payments,
    creditCard,
    restaurant,
    bank,
    menuBook,
    moreVertical,
    print,
    tune,
    storefront,
    // back-office reports and accounts
    receipt,
    giftCard,
    percent,
    moneyOff,
    cancel,
    barChart,
    // Table plan: table states, plan and list modes, quick sale, zoom, sold out, floor decor.
    seat,
    people,
    gridView,
    listView,
    shoppingCart,
    shoppingBag,
    zoomIn,
    zoomOut,
    fitScreen,
    removeShoppingCart,
    localBar,
    pointOfSale,
    cookingPot,
    wc,
    leaf,
    // added: cash
    trendingUp,
    trendingDown,
    // added: a11y
    calendar,
    openInFull,
    box,
    building,
    rider,
    loudspeaker,
    wallet,
    bell,
    bellOff,
    // added: check
    sell,
    gift,
    nightlight,
    addBox,
    outbox,
    factCheck,
    swapVertical,
    squareOutline,
    circleOutline,
    rectangleOutline,
    horizontalRule,
    door,
    window,
    smallSquare,
    title,
    // Kitchen ticket states, void marks, filters and forward steps.
    block,
    hourglass,
    priorityHigh,
    doneAll,
    arrowForward,
    filter,
    note,
    flag,
    cloud,
    cloudDone,
    syncProblem,
    timer,
    visibilityOff,
    undo,
    redo,
    openInNew,
    // Orders, set-up and customer screens: searching off, date ranges, the self-delivery bike,
    // working hours, advice, the hub's machine and a single person.
    searchOff,
    dateRange,
    bike,
    schedule,
    tips,
    server,
    computer,
    person,
};

/// Draws `icon` filling `box` (a square is expected) in `colour`.
void paintIcon(QPainter& painter, Icon icon, const QRectF& box, const QColor& colour);
/// The icon as a QIcon of `size` logical pixels (rendered at twice the size for sharpness).
[[nodiscard]] QIcon makeIcon(Icon icon, const QColor& colour, int size);

/// A view that draws one icon in the centre of its square.
class IconView final : public QWidget {
    Q_OBJECT
public:
    explicit IconView(Icon icon, int size, const QColor& colour, QWidget* parent = nullptr);
    [[nodiscard]] Icon icon() const { return m_icon; }
    [[nodiscard]] QColor colour() const { return m_colour; }
    void setIcon(Icon icon);
    void setColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon m_icon;
    QColor m_colour;
};

} // namespace ui
