#include "platform/qt/QtAlerts.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace tamblin::platform {

QtAlerts::~QtAlerts()
{
    for (const QPointer<QMessageBox>& box : m_open) {
        delete box.data();
    }
}

void QtAlerts::show(const Alert& alert, Answer onAnswer)
{
    std::erase_if(m_open, [](const QPointer<QMessageBox>& box) { return box.isNull(); });
    auto* box = new QMessageBox(m_parent);
    m_open.emplace_back(box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QString::fromStdString(alert.title));
    box->setText(QString::fromStdString(alert.title));
    box->setInformativeText(QString::fromStdString(alert.message));
    std::vector<QAbstractButton*> buttons;
    for (const std::string& label : alert.buttons) {
        buttons.push_back(box->addButton(QString::fromStdString(label), QMessageBox::AcceptRole));
    }
    QObject::connect(box, &QMessageBox::buttonClicked, box, [buttons, onAnswer](QAbstractButton* clicked) {
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (buttons[i] == clicked && onAnswer) {
                onAnswer(static_cast<int>(i));
            }
        }
    });
    box->setWindowModality(m_parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
}

} // namespace tamblin::platform
