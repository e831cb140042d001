#pragma once

// The resizable right-hand side panel, the page layout that docks or floats it, and its header.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QSettings;

namespace ui {

/// A panel on the right of a page, resizable by dragging its left edge; its width may be
/// remembered in the preferences store under `widthKey`.
class SidePanel final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QWidget* child = nullptr;
        std::function<void()> onClose;
        QSettings* preferences = nullptr;
        QString widthKey;
        double defaultWidth = 380;
        double minWidth = 320;
        double maxWidth = 520;
        bool floating = false;
    };
    explicit SidePanel(Options options, QWidget* parent = nullptr);
    ~SidePanel() override;

    /// Closes the most recently opened panel still shown; answers whether there was one.
    static bool closeTop();
    /// The panels shown now, in the order they were opened.
    [[nodiscard]] static std::vector<SidePanel*> openPanels();

    [[nodiscard]] double panelWidth() const { return m_width; }
    /// The width shown in a space of `available` px (never more than the space).
    [[nodiscard]] int shownWidth(double available) const;
    [[nodiscard]] bool isFloating() const { return m_options.floating; }
    /// A horizontal drag of the left edge by `dx` px (to the left is negative: wider).
    void dragBy(double dx);
    /// The end of a drag: remembers the width when a store and key are given.
    void dragEnded();
    [[nodiscard]] QWidget* handle() const { return m_handle; }

Q_SIGNALS:
    void widthChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Options m_options;
    double m_width;
    QWidget* m_handle;
};

/// A page with an optional panel: floating over the body's right edge, or docked beside it.
class PanelLayout final : public QWidget {
    Q_OBJECT
public:
    PanelLayout(QWidget* body, QWidget* panel = nullptr, bool docked = false, int gap = 0, QWidget* parent = nullptr);
    void setPanel(QWidget* panel);
    void setDocked(bool docked);
    [[nodiscard]] QWidget* body() const { return m_body; }
    [[nodiscard]] QWidget* panel() const { return m_panel; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    QPointer<QWidget> m_body;
    QPointer<QWidget> m_panel;
    bool m_docked;
    int m_gap;
};

/// The header of a panel: the title, its actions and a close button.
class PanelHeader final : public QWidget {
    Q_OBJECT
public:
    PanelHeader(QWidget* title, QList<QWidget*> actions = {}, std::function<void()> onClose = {}, QWidget* parent = nullptr);
    PanelHeader(const QString& title, QList<QWidget*> actions = {}, std::function<void()> onClose = {}, QWidget* parent = nullptr);
    /// Shows another title in place (a header made with a text title).
    void setTitle(const QString& title);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ui
