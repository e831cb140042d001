/*
 * Builds the order site's settings page, shows it as a phone page or a dialog, and supplies the
 * picking and confirming steps for picture uploads. Control runs through redraw(), which answers
 * both the model's and the workspace's change signals and chooses between the loading view, an
 * error line and the section cards. The first record makes buildSections() create the cards; later
 * passes only refresh them. Sections reach the model and the record through the page, and
 * uploadImage() hands the model the picker and the confirm dialog as callbacks. The signals are
 * connected before the model starts, and the destructor closes the model.
 */
#include "features/order_site/order_site_page.h"

#include "base/async.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/order_site/order_site_record.h"
#include "domain/order_site/site_image.h"
#include "features/order_site/order_site_sections.h"
#include "platform/desktop_launcher.h"
#include "platform/open_file_dialog.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/launch_failure.h"
#include "ui/layout.h"
#include "ui/loader.h"
#include "ui/navigator.h"
#include "ui/phone.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/restaurant_help_view.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace features::order_site {

namespace {

constexpr int kDialogWidth = 880;
// Shared by the preview's size limit and the confirm dialog's width, so changing it moves both
// together.
constexpr int kConfirmBoxWidth = 520;
constexpr int kConfirmBoxHeight = 360;

/// The prepared JPEG inside a box of at most 520 × 360, rounded.
class PreparedPreview final : public QWidget {
public:
    // Fixes the widget's size once from the image, so layouts never stretch it. A 1040 × 360
    // picture becomes 520 × 180, while a 400 × 300 one keeps its own size because pictures are
    // only ever shrunk. A null image, as left by bytes that do not decode, still gets a 260 × 180
    // box.
    explicit PreparedPreview(QImage image, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_image(std::move(image))
    {
        const QSize fitted = m_image.isNull() ? QSize(kConfirmBoxWidth / 2, kConfirmBoxHeight / 2)
                                              : m_image.size().scaled(QSize(kConfirmBoxWidth, kConfirmBoxHeight), Qt::KeepAspectRatio);
        // The null test comes first because a null image reports 0 × 0, which would pass the size
        // checks and collapse the widget to nothing.
        setFixedSize(m_image.isNull() || m_image.width() > kConfirmBoxWidth || m_image.height() > kConfirmBoxHeight ? fitted : m_image.size());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A shrunk picture is scaled at paint time from the full-size image, so smooth filtering
        // matters here.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 10, 10);
        // The clip has to be set before the image is drawn, since it affects only later painting.
        // Drawing a null image paints nothing.
        painter.setClipPath(clip);
        painter.drawImage(QRectF(rect()), m_image);
    }

private:
    QImage m_image;
};

} // namespace

// ----- sections' base ------------------------------------------------------------------------------

OrderSiteSection::OrderSiteSection(OrderSitePage& page, QWidget* parent)
    : QWidget(parent)
    , m_page(page)
{
}

domain::OrderSiteModel& OrderSiteSection::model() const
{
    return m_page.model();
}

// Returns the model's record, or an empty object while none is held, so callers can look up keys
// without a null check. The fallback is static because the result is a reference and must outlive
// the call. Treat the result as short-lived: it points into the model and should not be kept
// across a suspension.
const Json& OrderSiteSection::site() const
{
    static const Json empty = Json::object();
    const auto& held = m_page.model().site();
    return held ? *held : empty;
}

bool OrderSiteSection::controlsEnabled() const
{
    return m_page.model().controlsEnabled();
}

// ----- the page ------------------------------------------------------------------------------------

OrderSitePage::OrderSitePage(cloud::Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_model(new domain::OrderSiteModel(workspace, this))
    , m_pictures(widgets::cloudPictureSource(workspace.api()))
{
    setObjectName(QStringLiteral("order-site"));
    // The callbacks below capture this guarded pointer rather than the page itself, because they
    // can run after the page is gone.
    const QPointer<QWidget> self(this);
    // The default picker; setPicker() can replace it. The pointer is guarded because the open
    // dialog is awaited and the page may be destroyed meanwhile.
    m_picker = [self] { return pickImageFile(self); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* heading = new QWidget(this);
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setSpacing(8);
    headingRow->addWidget(ui::plainLabel(QStringLiteral("Sipariş Sitesi"), ui::appFont(ui::TextStyle::titleLarge), ui::palette::ink, heading));
    headingRow->addWidget(new widgets::RestaurantHelpButton(QStringLiteral("orderSite"), {}, heading));
    headingRow->addStretch(1);
    auto* closeButton = new ui::AppIconButton(
        ui::Icon::close, QStringLiteral("Kapat"),
        [self] {
            // qobject_cast accepts null, so this single test also covers a page that no longer
            // exists.
            if (auto* page = qobject_cast<OrderSitePage*>(self.data()))
                page->close();
        },
        heading);
    closeButton->setObjectName(QStringLiteral("order-site-close"));
    closeButton->setAccessibleName(QStringLiteral("Kapat"));
    headingRow->addWidget(closeButton);
    column->addWidget(heading);

    auto* body = new QWidget(this);
    m_body = new QStackedLayout(body);
    m_loading = new ui::VelmoraLoadingView(64, body);
    m_loading->setObjectName(QStringLiteral("order-site-loading"));
    m_body->addWidget(m_loading);
    column->addWidget(body, 1);

    // Connected before start() so that a change signalled during the start is not missed.
    connect(m_model, &domain::OrderSiteModel::changed, this, &OrderSitePage::redraw);
    // The restaurant's own auto-accept flag is shown beside the site's.
    connect(&m_workspace, &cloud::Workspace::restaurantChanged, this, &OrderSitePage::redraw);
    m_model->start();
    // Chooses the first view without waiting for a signal, whatever state start() has left the
    // model in.
    redraw();
}

// The model is a child object, so it is still alive in this body and is deleted only later by the
// QObject base. After a normal close() this is the second call to the model's close(); a page
// destroyed by any other route gets its only one here.
OrderSitePage::~OrderSitePage()
{
    m_model->close();
}

QString OrderSitePage::apiBase() const
{
    return m_workspace.api().baseUrl();
}

// Picks the view by priority: a held record first, then a load error, then the loading view. A
// load error that arrives while a record is held therefore does not replace the cards here. It can
// run many times for one state, so each branch has to be repeatable.
void OrderSitePage::redraw()
{
    if (m_model->site()) {
        // Building waits for the first record and happens once; rebuilding would discard whatever
        // the user has typed into the sections.
        if (!m_content)
            buildSections();
        m_body->setCurrentWidget(m_content);
        for (OrderSiteSection* section : m_sections)
            section->refresh();
        return;
    }
    if (m_model->loadError()) {
        // Each pass through this branch makes a new error line with the current message, so the
        // previous one is dropped first to keep them from piling up in the stack.
        ui::dropWidget(m_failed);
        const QPointer<OrderSitePage> self(this);
        m_failed = new ui::ErrorLine(
            *m_model->loadError(),
            [self] {
                if (self)
                    core::fireAndForget(self->m_model->load(), QStringLiteral("order-site retry"));
            },
            true);
        m_failed->setObjectName(QStringLiteral("order-site-error"));
        m_body->addWidget(m_failed);
        m_body->setCurrentWidget(m_failed);
        return;
    }
    m_body->setCurrentWidget(m_loading);
}

// Creates the cards in display order, which is also the order in which redraw() refreshes them. It
// only constructs; the caller shows the result and then refreshes every section, so new sections
// get their state in that same pass.
void OrderSitePage::buildSections()
{
    m_content = new QScrollArea();
    m_content->setObjectName(QStringLiteral("order-site-content"));
    m_content->setFrameShape(QFrame::NoFrame);
    m_content->setWidgetResizable(true);
    m_content->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget();
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 8, 16);
    column->setSpacing(16);
    // Registers the section for refreshes and puts its card in the column. A section added to the
    // column without being registered would never be refreshed.
    const auto add = [&](OrderSiteSection* section, const QString& key, const QString& title, QWidget* headerAction = nullptr) {
        m_sections.push_back(section);
        column->addWidget(orderSiteCard(key, title, section, headerAction));
    };
    // Built outside the helper because its pill slot is needed as the header action, so the
    // section must exist before its card does.
    auto* status = new OrderSiteStatusSection(*this);
    m_sections.push_back(status);
    // The status card carries its pill in the header: the section hands it over.
    column->addWidget(orderSiteCard(QStringLiteral("order-site-section-status"), QStringLiteral("Durum"), status, status->pillSlot()));
    add(new OrderSiteLookSection(*this), QStringLiteral("order-site-section-look"), QStringLiteral("Görünüm"));
    auto* pricesNote = ui::plainLabel(QStringLiteral("Fiyatlar menüden gelir"), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted);
    pricesNote->setObjectName(QStringLiteral("order-site-prices-note"));
    add(new OrderSiteProductsSection(*this), QStringLiteral("order-site-section-products"), QStringLiteral("Ürünler"), pricesNote);
    add(new OrderSiteDeliverySection(*this), QStringLiteral("order-site-section-delivery"), QStringLiteral("Teslimat ve ödeme"));
    add(new OrderSiteHoursSection(*this), QStringLiteral("order-site-section-hours"), QStringLiteral("Çalışma saatleri"));
    add(new OrderSiteDiscountSection(*this), QStringLiteral("order-site-section-discount"), QStringLiteral("İndirim"));
    add(new OrderSiteBlockedSection(*this), QStringLiteral("order-site-section-blocked"), QStringLiteral("Engellenen numaralar"));
    // Takes up spare height so that the cards keep their natural size at the top of a tall
    // viewport.
    column->addStretch(1);
    m_content->setWidget(inner);
    m_content->viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), which turns background filling on for the widget it receives. Set
    // earlier, this would be undone and the page's own background would be hidden.
    inner->setAutoFillBackground(false);
    m_body->addWidget(m_content);
}

// Gives the model the two interactive steps, picking and confirming, and passes its result
// through. Strings are taken by value because a coroutine's reference parameters could dangle once
// it suspends.
QCoro::Task<std::optional<Json>> OrderSitePage::uploadImage(QString section, QString kind, std::optional<QString> productId)
{
    const QPointer<QWidget> context(this);
    // A plain function that returns the static coroutine's task. The guarded pointer and the image
    // are passed by value into that coroutine, so nothing depends on the lambda's own captures
    // while the dialog is open.
    domain::OrderSiteModel::Confirm confirm = [context](domain::PreparedSiteImage image, QString k) {
        return confirmImage(context, std::move(image), std::move(k));
    };
    co_return co_await m_model->uploadImage(std::move(section), std::move(kind), std::move(productId), m_picker, std::move(confirm));
}

QCoro::Task<std::optional<Json>> OrderSitePage::removeImage(QString section, QString kind, std::optional<QString> productId)
{
    co_return co_await m_model->removeImage(std::move(section), std::move(kind), std::move(productId));
}

// A blank address is ignored silently. An address that fails the check against the API base gives
// only the toast, while an accepted one that the desktop fails to open gives the toast and then
// the failure notice.
void OrderSitePage::open(const QString& address)
{
    if (address.trimmed().isEmpty())
        return;
    const auto url = domain::orderSiteSafeAddress(address, apiBase());
    if (url && platform::DesktopLauncher::current().openUrl(*url))
        return;
    ui::showToast(this, QStringLiteral("Bağlantı açılamadı."), ui::StatusTone::danger);
    // A safe address the desktop could not open is shown to copy; an unsafe one is not.
    if (url)
        ui::showLaunchFailure(this, QStringLiteral("Bağlantı açılamadı."), *url);
}

// Closes the model before the route, so that it is shut down while the page still exists. Without
// an enclosing route, only the model is closed.
void OrderSitePage::close()
{
    m_model->close();
    if (ui::Route* route = ui::enclosingRoute(this))
        route->close(std::nullopt);
}

// Static and given a guarded pointer, so it does not depend on the page surviving the wait.
// Cancelling yields no file, whereas a chosen file that cannot be opened throws, which lets the
// caller tell the two apart.
QCoro::Task<std::optional<domain::PickedImageFile>> OrderSitePage::pickImageFile(QPointer<QWidget> context)
{
    platform::OpenFileRequest request;
    request.typeLabel = QStringLiteral("Fotoğraf");
    // The picker offers what the refusal asks for ("JPEG ya da PNG seçin"): a list that also
    // showed WebP files would contradict the text the user reads when a photo cannot be used.
    request.mimeTypes = {QStringLiteral("image/jpeg"), QStringLiteral("image/png")};
    // The same two formats are repeated as Apple type identifiers and as extensions; keep the
    // three lists in step when changing what may be picked.
    request.appleTypes = {QStringLiteral("public.jpeg"), QStringLiteral("public.png")};
    request.extensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")};
    const std::optional<QString> path = co_await platform::OpenFileDialogs::current().pickOpenPath(context.data(), request);
    if (!path)
        co_return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("file not readable");
    // One byte past the cap is enough to refuse an oversized file without reading all of it.
    domain::PickedImageFile picked {file.fileName(), file.read(domain::kSiteImageMaxInputBytes + 1)};
    co_return picked;
}

// Opens a modal with the preview and waits for its route to close. Only the save button yields
// true: the cancel button, a route closed without a value and a context already gone all count as
// refusal.
QCoro::Task<bool> OrderSitePage::confirmImage(QPointer<QWidget> context, domain::PreparedSiteImage image, QString kind)
{
    if (!context)
        co_return false;
    auto* frame = new ui::DialogFrame(domain::siteImageKindName(kind));
    frame->setObjectName(QStringLiteral("order-site-image-dialog"));
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* preview = new PreparedPreview(QImage::fromData(image.bytes, "JPEG"), content);
    preview->setObjectName(QStringLiteral("order-site-image-preview"));
    preview->setAccessibleName(domain::siteImageKindName(kind));
    column->addWidget(preview, 0, Qt::AlignHCenter);
    auto* caption = ui::plainLabel(domain::siteImageCaption(image), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted, content);
    caption->setObjectName(QStringLiteral("order-site-image-caption"));
    caption->setAlignment(Qt::AlignHCenter);
    column->addWidget(caption);
    frame->setContent(content);
    // Both buttons look up the route through this guard when pressed, since the route does not
    // exist yet and the frame may be gone by then.
    const QPointer<ui::DialogFrame> guard(frame);
    auto* cancel = new ui::AppButton(
        QStringLiteral("Vazgeç"),
        [guard] {
            if (ui::Route* route = guard ? ui::enclosingRoute(guard) : nullptr)
                route->close(QVariant(false));
        },
        ui::ButtonTone::secondary);
    cancel->setObjectName(QStringLiteral("order-site-image-cancel"));
    auto* save = new ui::AppButton(QStringLiteral("Kaydet"), [guard] {
        if (ui::Route* route = guard ? ui::enclosingRoute(guard) : nullptr)
            route->close(QVariant(true));
    });
    save->setObjectName(QStringLiteral("order-site-image-save"));
    frame->addAction(cancel);
    frame->addAction(save);
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("order-site-image");
    // Leaves room for the widest preview: 520 plus 48 plus twice the theme's inset. An inset of
    // 16, for example, would give 600.
    options.maxWidth = kConfirmBoxWidth + 2 * 24 + 2 * ui::currentTheme().dialogInset;
    ui::Route* route = ui::openModal(context.data(), frame, std::move(options));
    const std::optional<QVariant> result = co_await route->result();
    co_return result && result->toBool();
}

// The page is created without a parent and joins the widget tree through the layout of its holder
// or card. Both branches finish only when the opened route does, and any result is ignored. The
// workspace is held by reference, so it must outlive the page.
QCoro::Task<> showOrderSite(QWidget* context, cloud::Workspace& workspace)
{
    auto* page = new OrderSitePage(workspace);
    if (ui::phoneLayout(context)) {
        auto* holder = new QWidget();
        holder->setObjectName(QStringLiteral("order-site-page"));
        // A plain QWidget does not paint its palette's window colour as a child unless this is on.
        holder->setAutoFillBackground(true);
        QPalette pal = holder->palette();
        pal.setColor(QPalette::Window, ui::palette::page);
        holder->setPalette(pal);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(16, 16, 16, 0);
        column->addWidget(page);
        co_await ui::pushPhonePage(context, holder, QStringLiteral("order-site"));
        co_return;
    }
    auto* card = new QWidget();
    card->setObjectName(QStringLiteral("order-site-dialog"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->addWidget(page);
    const QWidget* window = context ? context->window() : nullptr;
    const int windowHeight = window ? window->height() : 800;
    // A 1000 high window gives 900. Without a window the assumed height of 800 gives 720.
    card->setMinimumHeight(int(windowHeight * 0.9));
    // Keeps the card inside narrow windows: at 800 wide with an inset of 20 the minimum is 760,
    // not 880. Without a window it is the full 880.
    card->setMinimumWidth(std::min(kDialogWidth, window ? window->width() - 2 * ui::currentTheme().dialogInset : kDialogWidth));
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("order-site");
    options.maxWidth = kDialogWidth;
    options.barrierDismissible = false;
    ui::Route* route = ui::openModal(context, card, std::move(options));
    co_await route->result();
}

} // namespace features::order_site
