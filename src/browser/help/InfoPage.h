#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace tamblin::browser {

namespace help {
class TutorialPicture;
}

// The tutorial: how to take a good capture, one page at a time. Opened for
// the first capture, its last button starts the capture.
class InfoPage : public QWidget {
public:
    InfoPage(bool forFirstCapture, std::function<void()> onDone, std::function<void()> onCapture, QWidget* parent = nullptr);

    int page() const { return m_page; }
    // Closing: back where the tutorial was opened from.
    void leave();
    static int pageCount();
    void showPage(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_forFirstCapture;
    int m_page = 0;
    help::TutorialPicture* m_picture;
    QLabel* m_title;
    QLabel* m_text;
    QToolButton* m_back;
    QToolButton* m_next;
    QToolButton* m_close;
    std::function<void()> m_onDone;
    std::function<void()> m_onCapture;
};

} // namespace tamblin::browser
