#pragma once

#include "gallery/GalleryTextRules.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>

namespace tamblin::gallery {

// Applies the field's entry rule to every edit of a line field, typed or
// pasted: a refused replacement leaves the text as it was.
void guardLineEdit(QLineEdit* field, TextField rule);

// The description: the same rule, and a typed line end ends editing instead
// of going into the text.
class DescriptionEdit final : public QPlainTextEdit {
public:
    explicit DescriptionEdit(QWidget* parent = nullptr);
    // Run when editing starts (the capture form empties its placeholder).
    std::function<void()> onBeginEditing;
    std::function<void()> onEdited;
    // Text set by the screen itself, not subject to the entry rule.
    void setDescriptionText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QString m_accepted;
    bool m_reverting = false;
};

// The replaced piece between two texts: where it starts and what it is.
struct Replacement {
    int position = 0;
    QString text;
};
Replacement replacementBetween(const QString& before, const QString& after);

} // namespace tamblin::gallery
