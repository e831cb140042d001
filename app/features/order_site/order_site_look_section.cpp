// The look section ("Görünüm"): name, slug, description, accent, phone and the two pictures.

#include "base/async.h"
#include "domain/order_site.h"
#include "domain/order_site/order_site_model.h"
#include "domain/order_site/order_site_record.h"
#include "features/order_site/order_site_page.h"
#include "features/order_site/order_site_sections.h"
#include "features/order_site/site_image_slot.h"
#include "ui/fields.h"
#include "ui/layout.h"
#include "ui/phone.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/model_switch.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace features::order_site {

namespace {

/// One accent: a filled circle, a dark ring and a check when chosen, a white ring otherwise.
class AccentSwatch final : public QAbstractButton {
public:
    // The object name is more than a label for tests or styles: showProblems() finds the chosen
    // swatch by comparing it with the form's accent code, so its prefix must match the one used
    // there.
    AccentSwatch(const QString& code, QWidget* parent)
        : QAbstractButton(parent)
        , m_code(code)
        , m_colour(domain::orderSiteAccentColour(code))
    {
        setObjectName(QStringLiteral("order-site-accent-") + code);
        showLabel();
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // The circle is painted at the same size either way; touch only gets a larger area to hit.
        // The smaller side is just enough for the chosen ring: radius 16 plus half of the 2 px pen
        // is 17, or 34 across.
        const int side = ui::isTouchDensity() ? 48 : 34;
        setFixedSize(side, side);
    }

    /// The accent's name as the contracts give it now.
    void showLabel()
    {
        const QString label = domain::orderSiteAccentLabel(m_code);
        setToolTip(label);
        setAccessibleName(label);
    }

protected:
    // The disc comes first and the ring over it. A chosen ring is centred on radius 16 and so lies
    // around the disc; the other is centred on 14, covers 13 to 15, and makes the disc look
    // slightly smaller.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        const double radius = 15;
        painter.setPen(Qt::NoPen);
        painter.setBrush(isEnabled() ? m_colour : ui::palette::withAlpha(m_colour, 0.5));
        painter.drawEllipse(centre, radius, radius);
        if (isChecked()) {
            painter.setPen(QPen(ui::palette::ink, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(centre, radius + 1, radius + 1);
            ui::paintIcon(painter, ui::Icon::check, QRectF(centre.x() - 9, centre.y() - 9, 18, 18), ui::palette::surface);
        } else {
            painter.setPen(QPen(ui::palette::surface, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(centre, radius - 1, radius - 1);
        }
    }

private:
    QString m_code;
    QColor m_colour;
};

} // namespace

OrderSiteLookSection::OrderSiteLookSection(OrderSitePage& page, QWidget* parent)
    : OrderSiteSection(page, parent)
{
    setObjectName(QStringLiteral("order-site-look"));
    const QPointer<OrderSiteLookSection> self(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Read once, while the section is built: a phone gets the fields and pictures one below the
    // other, other layouts side by side.
    const bool phone = ui::phoneLayout(&page);
    auto* namesLine = new QWidget(this);
    // The two layout classes are different pointer types, so one branch is cast to their common
    // base to let the conditional expression compile.
    QBoxLayout* names = phone ? static_cast<QBoxLayout*>(new QVBoxLayout(namesLine)) : new QHBoxLayout(namesLine);
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(12);

    ui::AppTextField::Options name;
    name.label = QStringLiteral("Görünen ad");
    name.maxLength = 80;
    name.fieldKey = QStringLiteral("order-site-name");
    name.onChanged = [self](const QString& text) {
        // Setting the field from code also comes through here. The flag keeps such a change from
        // being written back into the form as if the user had typed it.
        if (!self || self->m_syncing)
            return;
        self->m_form.displayName = text;
        self->showProblems();
    };
    m_name = new ui::AppTextField(name, namesLine);
    m_name->editor()->setAccessibleName(QStringLiteral("Görünen ad"));
    names->addWidget(m_name, 1);

    auto* slugColumn = new QVBoxLayout();
    slugColumn->setSpacing(4);
    ui::AppTextField::Options slug;
    slug.label = QStringLiteral("Site adresi");
    slug.hint = QStringLiteral("divavuda-adi");
    slug.maxLength = int(domain::OrderSiteContracts::slugMax());
    slug.fieldKey = QStringLiteral("order-site-slug");
    slug.onChanged = [self](const QString& text) {
        if (!self || self->m_syncing)
            return;
        const QString kept = domain::orderSiteSlugInput(text);
        // What the filter takes away is said next to the field, never dropped in silence.
        if (kept.isEmpty())
            self->m_slugDropped.clear();
        // Dropped characters add up over several edits, because the cleaned field no longer
        // contains the earlier ones. Each is listed once, and a field left with nothing usable
        // starts the list afresh.
        for (const QString& c : domain::orderSiteSlugDropped(text)) {
            if (!self->m_slugDropped.contains(c))
                self->m_slugDropped << c;
        }
        if (kept != text) {
            // Typed or pasted characters outside a–z, 0–9 and "-" are dropped.
            QLineEdit* line = self->m_slug->lineEdit();
            // The cursor goes after the kept characters that stood before it. With "ka!fe" and the
            // cursor at 3, the part "ka!" is filtered to "ka", so the cursor lands at 2 and not at
            // the end.
            const int cursor = line ? int(domain::orderSiteSlugInput(text.left(line->cursorPosition())).size()) : int(kept.size());
            // Setting the text would call this same handler again; the flag makes that inner call
            // return at once.
            self->m_syncing = true;
            self->m_slug->setText(kept);
            if (line)
                line->setCursorPosition(cursor);
            self->m_syncing = false;
        }
        self->m_form.slug = kept;
        self->showProblems();
    };
    m_slug = new ui::AppTextField(slug, namesLine);
    m_slug->editor()->setAccessibleName(QStringLiteral("Site adresi"));
    slugColumn->addWidget(m_slug);
    m_address = ui::plainLabel(QString(), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted, namesLine);
    m_address->setObjectName(QStringLiteral("order-site-public-address"));
    slugColumn->addWidget(m_address);
    m_slugNote = ui::plainLabel(QString(), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted, namesLine);
    m_slugNote->setObjectName(QStringLiteral("order-site-slug-dropped"));
    m_slugNote->setWordWrap(true);
    m_slugNote->hide();
    slugColumn->addWidget(m_slugNote);
    names->addLayout(slugColumn, 1);
    column->addWidget(namesLine);

    ui::AppTextField::Options description;
    description.label = QStringLiteral("Açıklama");
    description.optional = true;
    description.maxLines = 2;
    description.minLines = 2;
    description.maxLength = 300;
    description.fieldKey = QStringLiteral("order-site-description");
    description.onChanged = [self](const QString& text) {
        if (!self || self->m_syncing)
            return;
        self->m_form.description = text;
        self->showProblems();
    };
    m_description = new ui::AppTextField(description, this);
    m_description->editor()->setAccessibleName(QStringLiteral("Açıklama"));
    // The box keeps 8 px beyond its two lines: half of it above the text, so the first line does
    // not touch the box's top edge.
    if (auto* lines = qobject_cast<QPlainTextEdit*>(m_description->editor())) {
        // Not an edit of the text: nothing of the page is told (it is not all built yet).
        const QSignalBlocker quietEditor(lines);
        const QSignalBlocker quietDocument(lines->document());
        lines->document()->setDocumentMargin(4);
    }
    column->addWidget(m_description);

    column->addWidget(ui::plainLabel(QStringLiteral("Renk"), ui::appFont(13, QFont::DemiBold), ui::palette::ink, this));
    m_swatches = new QWidget(this);
    auto* swatchRow = new QHBoxLayout(m_swatches);
    swatchRow->setContentsMargins(0, 0, 0, 0);
    swatchRow->setSpacing(6);
    swatchRow->addStretch(1);
    m_swatchRows.emplace(swatchRow);
    column->addWidget(m_swatches);
    // Needs both m_swatches and m_swatchRows, so it comes after they are set.
    syncSwatches();

    m_showPhone = new widgets::ModelSwitch(
        QStringLiteral("order-site-show-phone"), QStringLiteral("Telefonu göster"),
        [self](bool value) {
            if (!self)
                return;
            self->m_form.showPhone = value;
            self->showProblems();
        },
        this);
    auto* phoneLine = new QWidget(this);
    auto* phoneRow = new QHBoxLayout(phoneLine);
    phoneRow->setContentsMargins(0, 0, 0, 0);
    phoneRow->addWidget(ui::plainLabel(QStringLiteral("Telefonu göster"), ui::appFont(14, QFont::DemiBold), ui::palette::ink, phoneLine), 1);
    phoneRow->addWidget(m_showPhone);
    column->addWidget(phoneLine);

    auto* pictures = new QWidget(this);
    QBoxLayout* slotRow = phone ? static_cast<QBoxLayout*>(new QVBoxLayout(pictures)) : new QHBoxLayout(pictures);
    slotRow->setContentsMargins(0, 0, 0, 0);
    slotRow->setSpacing(24);
    // Used only inside this constructor, so it may capture by reference; the callbacks it stores
    // live longer and hold their values and a guarded page. A picture goes straight to the page
    // and never enters m_form, so it does not wait for the save row.
    const auto slotOptions = [&](const QString& caption, const QString& slotName, QSize size, const QString& kind) {
        SiteImageSlot::Options options;
        options.caption = caption;
        options.name = slotName;
        options.preview = size;
        options.source = page.pictureSource();
        options.apiBase = page.apiBase();
        const QPointer<OrderSitePage> pageGuard(&page);
        options.onPick = [pageGuard, kind] {
            if (pageGuard)
                core::fireAndForget(pageGuard->uploadImage(domain::orderSiteSection::look, kind), QStringLiteral("order-site picture"));
        };
        options.onRemove = [pageGuard, kind] {
            if (pageGuard)
                core::fireAndForget(pageGuard->removeImage(domain::orderSiteSection::look, kind), QStringLiteral("order-site picture"));
        };
        return options;
    };
    m_logo = new SiteImageSlot(slotOptions(QStringLiteral("Logo"), QStringLiteral("logo"), QSize(72, 72), QStringLiteral("LOGO")), pictures);
    m_cover = new SiteImageSlot(slotOptions(QStringLiteral("Kapak fotoğrafı"), QStringLiteral("cover"), QSize(216, 72), QStringLiteral("COVER")),
                                pictures);
    slotRow->addWidget(m_logo);
    slotRow->addWidget(m_cover);
    slotRow->addStretch(1);
    column->addWidget(pictures);

    // showProblems() writes to this row and to the widgets above, so nothing may call it before
    // the constructor has come this far.
    m_saveRow = new OrderSiteSaveRow(
        domain::orderSiteSection::look,
        [self] {
            if (self)
                self->submit();
        },
        this);
    column->addWidget(m_saveRow);
}

void OrderSiteLookSection::syncSwatches()
{
    // A swatch per accent the contracts name, kept by its code: contracts read again keep the
    // swatches (and the one in focus), an accent that comes or goes takes only its own.
    const QPointer<OrderSiteLookSection> self(this);
    m_swatchRows->sync(
        domain::OrderSiteContracts::accents(), [](const QString& code) { return code; },
        [this, self](const QString& code) -> QWidget* {
            auto* swatch = new AccentSwatch(code, m_swatches);
            // Listens to clicked and not to toggled: showProblems() checks and unchecks swatches
            // from code, which would emit toggled but does not emit clicked.
            connect(swatch, &QAbstractButton::clicked, this, [self, code] {
                if (self)
                    self->chooseAccent(code);
            });
            return swatch;
        },
        [](QWidget& swatch, const QString&) { static_cast<AccentSwatch&>(swatch).showLabel(); });
}

// A click toggles the button by itself; showProblems() then sets every swatch from the form, so
// exactly the form's accent is marked, even when the chosen one is clicked again.
void OrderSiteLookSection::chooseAccent(const QString& code)
{
    m_form.accent = code;
    showProblems();
}

// Replaces the form, the held record and the field texts together, without asking about unsaved
// changes; that is for the caller to decide. The flag is up while the texts are set, since their
// handlers would otherwise run with some fields still old. Callers follow it with showProblems().
void OrderSiteLookSection::takeForm(const Json& site)
{
    m_form = domain::OrderSiteLookForm::fromSite(site);
    m_sync.took(site);
    m_syncing = true;
    m_name->setText(m_form.displayName);
    m_slug->setText(m_form.slug);
    m_description->setText(m_form.description);
    m_syncing = false;
    m_slugDropped.clear();
}

// Redraws errors, address, swatches and save row from m_form and the held record. It runs after
// each edit and sends nothing.
void OrderSiteLookSection::showProblems()
{
    const Json& held = m_sync.held();
    // A blank name shows no error text here; submit() asks for the name's problem on its own.
    const auto nameProblem = m_form.displayName.trimmed().isEmpty() ? std::nullopt : m_form.nameProblem();
    m_name->setErrorText(nameProblem.value_or(QString()));
    m_slug->setErrorText(m_form.slugProblem(held).value_or(QString()));
    m_address->setText(domain::orderSitePublicAddress(m_form.slug));
    const QString note = domain::orderSiteSlugDroppedNote(m_slugDropped);
    m_slugNote->setText(note);
    m_slugNote->setVisible(!note.isEmpty());
    const bool enabled = controlsEnabled();
    for (auto* swatch : m_swatches->findChildren<QAbstractButton*>()) {
        swatch->setChecked(swatch->objectName() == QStringLiteral("order-site-accent-") + m_form.accent);
        swatch->setEnabled(enabled);
        swatch->update();
    }
    m_showPhone->setValue(m_form.showPhone);
    m_showPhone->setEnabled(enabled);
    // Unsaved changes are the difference from the held record, so typing a value back to what it
    // was turns saving off again.
    m_saveRow->refresh(model(), !m_form.changes(held).empty());
}

void OrderSiteLookSection::refresh()
{
    const Json& s = site();
    // When the user has typed a new name and a newer record arrives, the difference is not empty
    // and the typed form stays. With an unchanged form the newer record is taken.
    if (m_sync.shouldTake(s, !m_form.changes(m_sync.held()).empty()))
        takeForm(s);
    // Comes before showProblems(), so that a swatch made just now also gets its chosen mark and
    // enabled state.
    syncSwatches();
    const bool enabled = controlsEnabled();
    const auto logo = core::textAt(s, "logoPath");
    const auto cover = core::textAt(s, "coverPath");
    // The pictures follow the current record even while the form keeps unsaved edits, because they
    // are not part of the form.
    m_logo->refresh(domain::orderSiteImageUrl(m_page.apiBase(), logo), enabled);
    m_cover->refresh(domain::orderSiteImageUrl(m_page.apiBase(), cover), enabled);
    showProblems();
}

// A slug or name problem stops the write and is shown instead. The changes are worked out now and
// passed by value, so the write does not depend on what happens to the form afterwards.
void OrderSiteLookSection::submit()
{
    const Json& held = m_sync.held();
    if (m_form.slugProblem(held) || m_form.nameProblem()) {
        showProblems();
        return;
    }
    core::fireAndForget(runSubmit(QPointer<OrderSiteLookSection>(this), m_form.changes(held)), QStringLiteral("order-site look"));
}

// Static with a guarded pointer, as the section can be deleted during the wait.
QCoro::Task<> OrderSiteLookSection::runSubmit(QPointer<OrderSiteLookSection> self, Json changes)
{
    const bool saved = co_await self->model().save(domain::orderSiteSection::look, std::move(changes));
    if (!self)
        co_return;
    // The saved record is taken directly, without shouldTake(): against the old held record the
    // edits just saved would still count as unsaved, and the form would refuse it. A failed save
    // keeps both the form and the held record, so the edits can be sent again.
    if (saved && self->model().site())
        self->takeForm(*self->model().site());
    self->showProblems();
}

} // namespace features::order_site
