/*
 * Lays out the name, tags, category and description fields of a scene and funnels their edits into
 * one onChanged callback. The line fields get their rules through guardLineEdit, the description
 * guards itself, and the category picker writes its pick into m_selectedCategory.
 */
#include "gallery/SceneFieldsForm.h"

#include "gallery/GalleryCategories.h"
#include "gallery/GalleryLook.h"

#include <QFormLayout>
#include <QLabel>

namespace tamblin::gallery {

SceneFieldsForm::SceneFieldsForm(QWidget* parent)
    : QWidget(parent)
    , m_nameField(new QLineEdit(this))
    , m_tagsField(new QLineEdit(this))
    , m_descriptionField(new DescriptionEdit(this))
    , m_categoryButton(smallButton("Choose a category", this))
    , m_popover([this](int index) {
        m_selectedCategory = index;
        if (onChanged) {
            onChanged();
        }
    })
{
    const QString field = "border: 1px solid #9aa6b6; border-radius: 5px; background: white; padding: 3px;";
    m_nameField->setStyleSheet("QLineEdit {" + field + "}");
    m_tagsField->setStyleSheet("QLineEdit {" + field + "}");
    m_descriptionField->setStyleSheet("QPlainTextEdit {" + field + "}");
    m_nameField->setPlaceholderText("Name");
    m_tagsField->setPlaceholderText("Optional");
    guardLineEdit(m_nameField, TextField::Name);
    guardLineEdit(m_tagsField, TextField::Tags);
    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setLabelAlignment(Qt::AlignRight);
    layout->addRow(new QLabel("Name", this), m_nameField);
    layout->addRow(new QLabel("Tags", this), m_tagsField);
    layout->addRow(new QLabel("Category", this), m_categoryButton);
    layout->addRow(new QLabel("Description", this), m_descriptionField);
    connect(m_nameField, &QLineEdit::returnPressed, m_tagsField, [this] { m_tagsField->setFocus(); });
    connect(m_tagsField, &QLineEdit::returnPressed, m_descriptionField, [this] { m_descriptionField->setFocus(); });
    for (QLineEdit* edit : {m_nameField, m_tagsField}) {
        // textEdited fires only for user edits, so text set by code raises no onChanged. A refused
        // edit still fires it before the guard reverts it.
        connect(edit, &QLineEdit::textEdited, this, [this] {
            if (onChanged) {
                onChanged();
            }
        });
    }
    m_descriptionField->onEdited = [this] {
        if (onChanged) {
            onChanged();
        }
    };
    connect(m_categoryButton, &QPushButton::clicked, this, [this] { chooseCategory(); });
}

void SceneFieldsForm::setSelectedCategory(int index)
{
    const auto& table = galleryCategoryTable();
    // Any out-of-range index, for example the table's size, becomes -1, and the button goes back
    // to its prompt text.
    m_selectedCategory = index >= 0 && index < int(table.size()) ? index : -1;
    m_categoryButton->setText(m_selectedCategory < 0 ? QString("Choose a category")
                                                     : QString::fromStdString(table[std::size_t(m_selectedCategory)].label));
}

// The picker is given the category button and the top-level window.
void SceneFieldsForm::chooseCategory() { m_popover.open(m_categoryButton, window()); }

} // namespace tamblin::gallery
