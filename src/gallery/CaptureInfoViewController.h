/*
 * Declares the capture form and the delegate it reports to. The form keeps the project, author and
 * opening time from construction, plus the name, tags, description and category from its last
 * successful upload. When the delegate is told of an upload it reads those values through the
 * getters. fields, submitButton and scrollView give access to the form's widgets.
 */
#pragma once

#include "gallery/GalleryCategories.h"
#include "gallery/SceneFieldsForm.h"

#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

namespace tamblin::gallery {

class CaptureInfoViewController;

class CaptureInfoViewControllerDelegate {
public:
    virtual ~CaptureInfoViewControllerDelegate() = default;
    // Called by cancel; nothing new is stored.
    virtual void captureInfoViewControllerDidCancel(CaptureInfoViewController& form) = 0;
    // Called only after upload has checked and stored the values, so the getters hold them during
    // this call.
    virtual void captureInfoViewControllerDidUpload(CaptureInfoViewController& form) = 0;
};

// The form filled in before a capture is published ("CaptureInfoView_iPad"
// / "_iPhone"): name, tags, description and category of the scene.
class CaptureInfoViewController final : public QWidget {
public:
    CaptureInfoViewController(const QString& projectName, const QString& author, const QImage& thumbnail,
                              QWidget* parent = nullptr);

    // The form does not own the delegate. With null, upload still stores the values but reports
    // nothing.
    void setDelegate(CaptureInfoViewControllerDelegate* delegate) { m_delegate = delegate; }
    void upload();
    void cancel();

    // What an upload stored.
    const QString& name() const { return m_name; }
    const QString& tags() const { return m_tags; }
    const QString& description() const { return m_description; }
    const GalleryCategory& category() const { return m_category; }
    const QString& projectName() const { return m_projectName; }
    const QString& author() const { return m_author; }
    const QDateTime& date() const { return m_date; }

    SceneFieldsForm* fields() const { return m_fields; }
    QPushButton* submitButton() const { return m_submitButton; }
    QScrollArea* scrollView() const { return m_scrollView; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_projectName;
    QString m_author;
    // Taken when the form is built, not when it is submitted.
    QDateTime m_date;
    QString m_name;
    QString m_tags;
    QString m_description;
    GalleryCategory m_category;
    CaptureInfoViewControllerDelegate* m_delegate = nullptr;
    QScrollArea* m_scrollView;
    SceneFieldsForm* m_fields;
    QPushButton* m_submitButton;
    QPushButton* m_cancelButton;
};

} // namespace tamblin::gallery
