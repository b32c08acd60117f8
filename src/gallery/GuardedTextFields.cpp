/*
 * Enforces the text rules on live edits by comparing each new text with the last accepted one.
 * replacementBetween finds the inserted piece from the common prefix and suffix, and
 * acceptsReplacement judges it. A refused edit restores the accepted text and puts the cursor at
 * the edit's position.
 */
#include "gallery/GuardedTextFields.h"

#include <QKeyEvent>

#include <memory>

namespace tamblin::gallery {

Replacement replacementBetween(const QString& before, const QString& after)
{
    int prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) {
        ++prefix;
    }
    int suffix = 0;
    // The suffix stops before it overlaps the prefix. Example: "abc" to "abXc" gives prefix 2,
    // suffix 1 and replacement "X" at 2; "abc" to "ac" gives an empty replacement, which counts as
    // a deletion.
    while (suffix < before.size() - prefix && suffix < after.size() - prefix
           && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    return Replacement{prefix, after.mid(prefix, after.size() - prefix - suffix)};
}

void guardLineEdit(QLineEdit* field, TextField rule)
{
    // Both lambdas share this one baseline, and they keep it alive for as long as the connections
    // last.
    auto accepted = std::make_shared<QString>(field->text());
    QObject::connect(field, &QLineEdit::textChanged, field, [field, accepted](const QString&) {
        // Text set by code leaves the field unmodified, so it becomes the new baseline without
        // being checked.
        if (!field->isModified()) {
            *accepted = field->text();
        }
    });
    QObject::connect(field, &QLineEdit::textEdited, field, [field, rule, accepted](const QString& text) {
        const Replacement change = replacementBetween(*accepted, text);
        if (acceptsReplacement(rule, *accepted, change.position, change.text)) {
            *accepted = text;
            return;
        }
        const int cursor = change.position;
        field->setText(*accepted);
        field->setCursorPosition(cursor);
    });
}

DescriptionEdit::DescriptionEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_reverting) {
            return;
        }
        const QString text = toPlainText();
        const Replacement change = replacementBetween(m_accepted, text);
        if (acceptsReplacement(TextField::Description, m_accepted, change.position, change.text)) {
            m_accepted = text;
            if (onEdited) {
                onEdited();
            }
            return;
        }
        // setPlainText emits textChanged again; this flag makes the handler skip that echo instead
        // of judging the restored text.
        m_reverting = true;
        setPlainText(m_accepted);
        QTextCursor cursor = textCursor();
        cursor.setPosition(std::min<int>(change.position, int(m_accepted.size())));
        setTextCursor(cursor);
        m_reverting = false;
    });
}

void DescriptionEdit::setDescriptionText(const QString& text)
{
    m_reverting = true;
    setPlainText(text);
    m_accepted = text;
    m_reverting = false;
}

void DescriptionEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        clearFocus();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void DescriptionEdit::focusInEvent(QFocusEvent* event)
{
    if (onBeginEditing) {
        onBeginEditing();
    }
    QPlainTextEdit::focusInEvent(event);
}

} // namespace tamblin::gallery
