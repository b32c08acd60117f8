#pragma once

#include <QWidget>

namespace tamblin::browser::help {

// The drawing above a tutorial page's text: the object and the path of the
// camera round it (one ring, two rings), the light on it, and the upload.
class TutorialPicture final : public QWidget {
public:
    explicit TutorialPicture(QWidget* parent = nullptr);
    void setPage(int page);
    int page() const { return m_page; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_page = 0;
};

} // namespace tamblin::browser::help
