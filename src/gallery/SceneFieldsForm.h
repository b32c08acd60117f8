#pragma once

#include "gallery/CategoryPopover.h"
#include "gallery/GuardedTextFields.h"

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <functional>

namespace tamblin::gallery {

// The fields a scene is described with, shared by the edit screen and the
// capture form: name, tags, description (each with its entry rule) and the
// category button with its picker. Return in the name moves to the tags, in
// the tags to the description.
class SceneFieldsForm final : public QWidget {
public:
    explicit SceneFieldsForm(QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_nameField; }
    QLineEdit* tagsField() const { return m_tagsField; }
    DescriptionEdit* descriptionField() const { return m_descriptionField; }
    QPushButton* categoryButton() const { return m_categoryButton; }
    // Index in the category table, -1 when none is chosen.
    int selectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(int index);
    CategoryPopover& categoryPopover() { return m_popover; }
    // Opens the picker (what the category button does).
    void chooseCategory();

    // Any edit of a field or a category choice.
    std::function<void()> onChanged;

private:
    QLineEdit* m_nameField;
    QLineEdit* m_tagsField;
    DescriptionEdit* m_descriptionField;
    QPushButton* m_categoryButton;
    int m_selectedCategory = -1;
    CategoryPopover m_popover;
};

} // namespace tamblin::gallery
