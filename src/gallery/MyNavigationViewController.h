#pragma once

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

#include <vector>

namespace tamblin::gallery {

// A navigation screen: a bar with the top screen's title, a back button
// once a second screen is pushed, and one button of the root screen's
// choosing on the left (the item screen's "Done").
class MyNavigationViewController final : public QWidget {
public:
    explicit MyNavigationViewController(QWidget* root, const QString& title, QWidget* parent = nullptr);

    void pushViewController(QWidget* screen, const QString& title, const QString& backTitle = "Back");
    void popViewController();
    QWidget* topViewController() const;
    int depth() const { return m_stack->count(); }
    // The root screen's left button (hidden while a pushed screen shows).
    QPushButton* leftButton() const { return m_leftButton; }
    QPushButton* backButton() const { return m_backButton; }
    QLabel* titleLabel() const { return m_title; }

private:
    void refreshBar();

    QStackedWidget* m_stack;
    QLabel* m_title;
    QPushButton* m_backButton;
    QPushButton* m_leftButton;
    std::vector<QString> m_titles;
    std::vector<QString> m_backTitles;
};

} // namespace tamblin::gallery
