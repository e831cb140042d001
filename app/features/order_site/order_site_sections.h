/*
 * Declares the common base of the order-site cards and the concrete sections built on it. The page
 * constructs each section with a reference to itself, keeps it in a list and calls refresh()
 * through the base class, first right after building and then on every redraw that finds a record.
 * Sections read state through the base's accessors, which go through the page to the one shared
 * model. Saving work that has to wait runs in static coroutines that hold the section by guarded
 * pointer, as it may be destroyed before the reply arrives.
 */
#pragma once

// The seven sections of the order-site page. Each is built once when the first site record
// arrives and follows the page's model in place afterwards.

#include "base/json.h"
#include "domain/order_site/order_site_commerce.h"
#include "domain/order_site/order_site_look.h"
#include "features/order_site/order_site_frame.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QSlider;
class QVBoxLayout;

namespace domain {
// A forward declaration is enough because the accessor returning the model is only declared here;
// code that calls into the model needs the full header.
class OrderSiteModel;
}

namespace ui {
class AppButton;
class AppIconButton;
class AppSelect;
class AppTextField;
class IconView;
class SectionCard;
class StatusPill;
class WrappedText;
} // namespace ui

namespace widgets {
class CloudPicture;
class MarketplaceWorkingHoursEditor;
class ModelSwitch;
} // namespace widgets

namespace features::order_site {

class OrderSitePage;
class SiteImageSlot;

// Base of all the cards. refresh() is called only while the model holds a record, but also when
// just the restaurant has changed, so an override must tolerate being run again with nothing new
// and must not throw away unsaved input.
class OrderSiteSection : public QWidget {
    Q_OBJECT
public:
    // The page passes no parent; the section joins the widget tree when its card is built. The
    // page is kept as a reference and must outlive the section.
    explicit OrderSiteSection(OrderSitePage& page, QWidget* parent = nullptr);
    /// Takes the model's current state (record, busy section, errors, online flag).
    virtual void refresh() = 0;

protected:
    [[nodiscard]] domain::OrderSiteModel& model() const;
    // Never null: without a record it gives an empty object. The reference points into the model,
    // so copy what is needed before suspending.
    [[nodiscard]] const Json& site() const;
    [[nodiscard]] bool controlsEnabled() const;
    OrderSitePage& m_page;
};

class OrderSiteStatusSection final : public OrderSiteSection {
    Q_OBJECT
public:
    // Must create the pill slot before returning, because the page reads it immediately afterwards
    // to build the card's header, ahead of the first refresh().
    explicit OrderSiteStatusSection(OrderSitePage& page, QWidget* parent = nullptr);
    void refresh() override;
    /// The header's status pill holder (placed in the card's header by the page).
    [[nodiscard]] QWidget* pillSlot() const { return m_pillSlot; }

private:
    void save(Json changes);
    QWidget* m_pillSlot;
    QHBoxLayout* m_pillRow;
    // Null until a pill is made. The pointers without a default hold garbage until the constructor
    // sets them, so they must be assigned before anything reads them.
    ui::StatusPill* m_pill = nullptr;
    widgets::ModelSwitch* m_enabled;
    widgets::ModelSwitch* m_accepting;
    ui::AppButton* m_pause;
    ui::AppButton* m_resume;
    QLabel* m_url;
    ui::AppButton* m_copy;
    ui::AppButton* m_share;
    ui::AppButton* m_open;
    widgets::CloudPicture* m_qr;
    ui::IconView* m_qrIcon;
    QLabel* m_qrCaption;
    ui::AppButton* m_qrDownload;
    ui::AppButton* m_tableCard;
    OrderSiteErrorLine* m_error;
    // These callbacks start empty, and calling an empty std::function throws, so each needs a
    // target before its button can fire.
    std::function<void()> m_pauseAction;
    std::function<void()> m_resumeAction;
    std::function<void()> m_copyAction;
    std::function<void()> m_shareAction;
    std::function<void()> m_openAction;
    std::function<void()> m_qrAction;
    std::function<void()> m_tableCardAction;
};

class OrderSiteLookSection final : public OrderSiteSection {
    Q_OBJECT
public:
    explicit OrderSiteLookSection(OrderSitePage& page, QWidget* parent = nullptr);
    void refresh() override;
    // A reference to the live form, not a snapshot; later edits show through it.
    [[nodiscard]] const domain::OrderSiteLookForm& form() const { return m_form; }
    void submit();

private:
    void takeForm(const Json& site);
    void showProblems();
    void chooseAccent(const QString& code);
    void syncSwatches();
    // Static with a guarded pointer, so the coroutine holds no raw pointer to the section. The
    // pointer must be tested again after each wait before members are touched. The changes are
    // passed by value so that they stay alive while it is suspended.
    static QCoro::Task<> runSubmit(QPointer<OrderSiteLookSection> self, Json changes);

    domain::OrderSiteLookForm m_form;
    OrderSiteFormSync m_sync;
    bool m_syncing = false;
    ui::AppTextField* m_name;
    ui::AppTextField* m_slug;
    QLabel* m_address;
    QLabel* m_slugNote;
    QStringList m_slugDropped;
    ui::AppTextField* m_description;
    QWidget* m_swatches;
    // Empty until constructed in place; using it before then is undefined behaviour.
    std::optional<ui::KeyedRows<QWidget>> m_swatchRows;
    widgets::ModelSwitch* m_showPhone;
    SiteImageSlot* m_logo;
    SiteImageSlot* m_cover;
    OrderSiteSaveRow* m_saveRow;
};

class OrderSiteProductsSection final : public OrderSiteSection {
    Q_OBJECT
public:
    explicit OrderSiteProductsSection(OrderSitePage& page, QWidget* parent = nullptr);
    void refresh() override;

private:
    void build();
    void moveCategory(int index, bool up);
    void openProduct(const QString& productId);

    QVBoxLayout* m_column;
    // Null here and for the category container means not created yet, so test before use. Both row
    // sets are likewise empty at first.
    QWidget* m_empty = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_productRows;
    QWidget* m_categories = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_categoryRows;
    OrderSiteErrorLine* m_error;
};

class OrderSiteDeliverySection final : public OrderSiteSection {
    Q_OBJECT
public:
    explicit OrderSiteDeliverySection(OrderSitePage& page, QWidget* parent = nullptr);
    void refresh() override;
    void submit();

private:
    void takeForm(const Json& site);
    void formChanged(bool clearProblem);
    void refreshDistance();
    void refreshAutoAccept();
    // Follows the same pattern as the look section's coroutine: check the guarded pointer after
    // every wait.
    static QCoro::Task<> runSubmit(QPointer<OrderSiteDeliverySection> self, Json changes);

    domain::OrderSiteDeliveryForm m_form;
    OrderSiteFormSync m_sync;
    bool m_syncing = false;
    // No value means no problem, which is distinct from a problem with empty text.
    std::optional<QString> m_problem;
    ui::AppTextField* m_minOrder;
    ui::AppTextField* m_fee;
    ui::AppTextField* m_freeOver;
    QLabel* m_distanceCaption;
    QSlider* m_distance;
    QLabel* m_distanceValue;
    QCheckBox* m_cash;
    QCheckBox* m_card;
    ui::AppTextField* m_preparation;
    ui::AppSelect* m_autoAccept;
    QString m_autoAcceptFollowLabel;
    ui::WrappedText* m_problemText;
    OrderSiteSaveRow* m_saveRow;
};

class OrderSiteHoursSection final : public OrderSiteSection {
    Q_OBJECT
public:
    explicit OrderSiteHoursSection(OrderSitePage& page, QWidget* parent = nullptr);
    void refresh() override;
    [[nodiscard]] widgets::MarketplaceWorkingHoursEditor* editor() const { return m_editor; }

private:
    // The week is owned by the coroutine, so the editor may change while a save is under way
    // without altering what was passed in.
    static QCoro::Task<void> saveWeek(QPointer<OrderSiteHoursSection> self, Json week);
    widgets::MarketplaceWorkingHoursEditor* m_editor;
    OrderSiteFormSync m_sync;
};

class OrderSiteDiscountSection final : public OrderSiteSection {
    Q_OBJECT
public:
    explicit OrderSiteDiscountSection(OrderSitePage& page, QWidget* parent = nullptr);
    void refresh() override;
    void submit();

private:
    void takeForm(const Json& site);
    void rebuildTypeControls();
    void formChanged();
    static QCoro::Task<> runSubmit(QPointer<OrderSiteDiscountSection> self, Json discount);

    domain::OrderSiteDiscountForm m_form;
    OrderSiteFormSync m_sync;
    bool m_syncing = false;
    std::optional<QString> m_error;
    widgets::ModelSwitch* m_active;
    QWidget* m_typeSlot;
    QHBoxLayout* m_typeRow;
    QString m_typeShown;
    bool m_typeEnabled = false;
    // The only input of this section that starts null, so code that can run early has to check it,
    // unlike the two fields below, which the constructor must set.
    ui::AppTextField* m_value = nullptr;
    ui::AppTextField* m_minBasket;
    ui::AppTextField* m_label;
    ui::WrappedText* m_example;
    ui::WrappedText* m_errorText;
    OrderSiteSaveRow* m_saveRow;
};

class OrderSiteBlockedSection final : public OrderSiteSection {
    Q_OBJECT
public:
    explicit OrderSiteBlockedSection(OrderSitePage& page, QWidget* parent = nullptr);
    void refresh() override;

private:
    QVBoxLayout* m_column;
    // Starts null and is created at need, so check it before use.
    QLabel* m_none = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_rows;
    OrderSiteErrorLine* m_error;
};

/// The product dialog of the products section; completes when it closes.
QCoro::Task<> showOrderSiteProduct(QPointer<OrderSitePage> page, QString productId);

} // namespace features::order_site
