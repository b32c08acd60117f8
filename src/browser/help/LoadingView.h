#pragma once

#include <QWidget>

class QTimer;

namespace tamblin::browser {

// Shown while a project opens: a turning wheel and "Loading...".
class LoadingView : public QWidget {
public:
    explicit LoadingView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer;
    int m_step = 0;
};

} // namespace tamblin::browser
