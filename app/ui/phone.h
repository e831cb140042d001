#pragma once

// The phone layout kit: the test for it, full-screen pages pushed on the navigator, the filter
// sheet, and the views phone screens are made of.

#include <QCoro/QCoroTask>

#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui {

class ElidedLabel;
class StatusPill;

/// True when the window of `context` is in the compact layout class.
[[nodiscard]] bool phoneLayout(const QWidget* context);

/// Pushes `page` as a full-screen route named `routeName` on the navigator of `context`,
/// carrying the shell's scopes of the pushing context; completes with the value it closes with.
QCoro::Task<std::optional<QVariant>> pushPhonePage(QWidget* context, QWidget* page, QString routeName);

/// Opens the filter sheet ("Filtreler") built by `builder`; completes with its closing value.
QCoro::Task<std::optional<QVariant>> showPhoneSheet(QWidget* context, std::function<QWidget*()> builder);

/// A bar of actions along the bottom of a phone page.
class PhoneActionBar final : public QWidget {
    Q_OBJECT
public:
    explicit PhoneActionBar(QList<QWidget*> actions, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A full-screen phone page: a top bar with back button, titles, status and actions; the body
/// on the page background; an optional action bar at the bottom.
class PhonePage final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString subtitle;
        StatusPill* status = nullptr;
        QList<QWidget*> actions;
        QWidget* body = nullptr;
        PhoneActionBar* actionBar = nullptr;
    };
    explicit PhonePage(Options options, QWidget* parent = nullptr);
    [[nodiscard]] bool showsSubtitle() const { return m_showsSubtitle; }
    /// Shows new titles on the same page (an empty subtitle hides its line).
    void setTitles(const QString& title, const QString& subtitle);

private:
    ElidedLabel* m_title = nullptr;
    ElidedLabel* m_subtitle = nullptr;
    bool m_showsSubtitle = false;
};

/// A white tappable row with a title, a subtitle and a chevron.
class PhoneListTile final : public QWidget {
    Q_OBJECT
public:
    PhoneListTile(const QString& title, const QString& subtitle, std::function<void()> onTap, QWidget* parent = nullptr);
    /// Takes new texts in place (a list kept by key updates its tiles).
    void setTexts(const QString& title, const QString& subtitle);
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_onTap;
    ElidedLabel* m_title;
    ElidedLabel* m_subtitle;
};

/// A white card holding its children in a column with 1 px dividers between neighbours.
class PhoneListCard final : public QWidget {
    Q_OBJECT
public:
    explicit PhoneListCard(QList<QWidget*> children, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

/// One row of a card drawn by a lazily built list: top corners rounded and a top line when
/// `first`, bottom corners rounded when `last`, side and bottom lines always.
class PhoneListCardRow final : public QWidget {
    Q_OBJECT
public:
    PhoneListCardRow(bool first, bool last, QWidget* child, QWidget* parent = nullptr);
    [[nodiscard]] bool isFirst() const { return m_first; }
    [[nodiscard]] bool isLast() const { return m_last; }
    /// The outline the row is drawn with (corners rounded as above).
    [[nodiscard]] QPainterPath outline() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_first;
    bool m_last;
};

} // namespace ui
