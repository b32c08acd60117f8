#pragma once

#include <QPushButton>
#include <QWidget>

namespace tamblin::capture {

class CaptureCancelPopOverDelegate {
public:
    virtual ~CaptureCancelPopOverDelegate() = default;
    virtual void didPressHome() = 0;
    virtual void didPressRestart() = 0;
    // The popup went away without either button.
    virtual void didCancelPopup() = 0;
};

// A button drawn from a picture stretched sideways with a fixed left cap
// and no top cap, as the popup's buttons are.
class StretchableButton final : public QPushButton {
public:
    StretchableButton(const QString& text, const QString& imageName, int leftCap, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_imageName;
    int m_leftCap;
};

// The tablet's popup of the back button: return home or restart. Each
// showing ends in exactly one of the delegate's three calls.
class CaptureCancelPopOver final : public QWidget {
public:
    static constexpr int kWidth = 272;
    static constexpr int kHeight = 92;

    explicit CaptureCancelPopOver(QWidget* parent = nullptr);
    void setDelegate(CaptureCancelPopOverDelegate* delegate) { m_delegate = delegate; }

    // Shows it with its arrow's tip at the point (in the parent).
    void presentFrom(QPoint anchor);
    // Hides it; without a button handled the delegate hears didCancelPopup.
    void dismiss();
    bool isShowing() const { return m_showing; }

    void Home();
    void Restart();

    QPushButton* m_buttonBackHome;
    QPushButton* m_buttonRestart;
    bool alreadyTookInAccount = false;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CaptureCancelPopOverDelegate* m_delegate = nullptr;
    bool m_showing = false;
};

} // namespace tamblin::capture
