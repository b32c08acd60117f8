/*
 * Shows platform Alerts as WindowSheet overlays over a host widget. present picks the host: the
 * one given at construction while it still exists, else the front window. It then builds a sheet
 * whose answer calls the caller's callback, records the sheet in m_open, and places it using an
 * anchor. m_open holds guarded pointers, so sheets that delete themselves after an answer become
 * null and are pruned; the destructor deletes the ones still alive.
 */
#include "platform/qt/QtAlerts.h"

#include "platform/Log.h"
#include "platform/qt/WindowSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>

namespace tamblin::platform {

namespace {

// The button under the pointer when it belongs to the host: the one whose
// press brought the sheet up.
std::optional<QRect> pressedButton(QWidget* host)
{
    // The pointer is read at the moment of the call, so a button is found only when present runs
    // while the pointer is still over it.
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    auto* button = qobject_cast<QAbstractButton*>(under);
    if (button == nullptr || !host->isAncestorOf(button)) {
        return std::nullopt;
    }
    // The rectangle is given in host coordinates, which is what WindowSheet places its panel
    // against.
    return QRect(button->mapTo(host, QPoint(0, 0)), button->size());
}

} // namespace

QtAlerts::~QtAlerts()
{
    for (const QPointer<WindowSheet>& sheet : m_open) {
        // A sheet already deleted yields a null pointer here, and deleting null does nothing.
        delete sheet.data();
    }
}

std::vector<WindowSheet*> QtAlerts::open() const
{
    std::vector<WindowSheet*> sheets;
    for (const QPointer<WindowSheet>& sheet : m_open) {
        // A sheet hides itself as soon as it is answered, before its deletion runs, so hidden
        // sheets are left out.
        if (sheet && sheet->isVisible()) {
            sheets.push_back(sheet.data());
        }
    }
    return sheets;
}

void QtAlerts::show(const Alert& alert, Answer onAnswer) { present(alert, nullptr, std::move(onAnswer)); }

void QtAlerts::showFrom(const Alert& alert, const AlertAnchor& anchor, Answer onAnswer)
{
    present(alert, &anchor, std::move(onAnswer));
}

void QtAlerts::present(const Alert& alert, const AlertAnchor* givenAnchor, Answer onAnswer)
{
    // Sheets that are already gone are pruned before each new one is added, so m_open holds only
    // live or pending sheets.
    std::erase_if(m_open, [](const QPointer<WindowSheet>& sheet) { return sheet.isNull(); });
    QWidget* host = m_host ? m_host.data() : WindowSheet::hostWindow();
    if (host == nullptr) {
        // Nothing on screen to hold it: the log keeps what it said.
        log::info("alert without a window: " + alert.title + " " + alert.message);
        return;
    }
    QStringList buttons;
    for (const std::string& label : alert.buttons) {
        buttons << QString::fromStdString(label);
    }
    auto* sheet = new WindowSheet(host, QString::fromStdString(alert.title), QString::fromStdString(alert.message), buttons,
                                  [onAnswer](int index) {
                                      // The wrapper means an empty Answer is never called when a
                                      // button is pressed.
                                      if (onAnswer) {
                                          onAnswer(index);
                                      }
                                  });
    m_open.emplace_back(sheet);
    std::optional<QRect> anchor;
    if (givenAnchor != nullptr) {
        // The caller's anchor is in global screen coordinates and is mapped into the host's
        // coordinates.
        anchor
            = QRect(host->mapFromGlobal(QPoint(givenAnchor->x, givenAnchor->y)), QSize(givenAnchor->width, givenAnchor->height));
    } else {
        anchor = pressedButton(host);
    }
    sheet->present(anchor);
}

} // namespace tamblin::platform
