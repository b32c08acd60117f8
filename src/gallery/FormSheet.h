#pragma once

#include <QPointer>
#include <QWidget>

namespace tamblin::gallery {

// Modal presentation of a gallery screen over a host screen: on tablets a
// form sheet centred over a dimmed host, on phones the whole host. The
// backdrop owns the screen; dismissing deletes both.
class FormSheet final : public QWidget {
public:
    static FormSheet* present(QWidget* screen, QWidget* host);
    static void dismiss(QWidget* screen);
    QWidget* screen() const { return m_screen; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FormSheet(QWidget* screen, QWidget* host);
    void place();

    QPointer<QWidget> m_screen;
};

} // namespace tamblin::gallery
