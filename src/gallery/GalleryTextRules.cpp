/*
 * Implements the entry rules and display helpers for the gallery's text fields as pure functions
 * on strings.
 */
#include "gallery/GalleryTextRules.h"

#include <QStringList>

namespace tamblin::gallery {

namespace {

bool inCharacterSet(QChar c) { return c == ' ' || c.isLetterOrNumber() || (c.isPunct() && c != '&'); }

bool inTagCharacterSet(QChar c) { return c == ' ' || c == '_' || c.isLetterOrNumber(); }

} // namespace

bool acceptsReplacement(TextField field, const QString& current, int position, const QString& replacement)
{
    if (replacement.isEmpty()) {
        return true;
    }
    if (field == TextField::Tags) {
        // A second whitespace directly after one is refused.
        if (replacement.at(0).isSpace() && position > 0 && position <= current.size() && current.at(position - 1).isSpace()) {
            return false;
        }
        // One allowed character is enough to accept the whole replacement, even if the rest would
        // be refused on its own.
        for (QChar c : replacement) {
            if (inTagCharacterSet(c)) {
                return true;
            }
        }
        return false;
    }
    for (QChar c : replacement) {
        if (inCharacterSet(c)) {
            return true;
        }
    }
    return false;
}

QString trimmedField(const QString& text) { return text.trimmed(); }

QString trimmedDescription(const QString& text)
{
    QString flat = text;
    flat.replace("\r\n", " ");
    flat.replace('\n', ' ');
    flat.replace('\r', ' ');
    return flat.trimmed();
}

QString tagsForSending(const QString& tags)
{
    // Runs of whitespace (a paste, a line end) count as the one space typing allows.
    return tags.simplified().replace(' ', ',');
}

QString lastCategoryPart(const QString& category) { return category.split('>').last(); }

// A text of exactly 9 characters gives an empty text; a shorter one gives a null QString.
QString dateWithoutTime(const QString& date) { return date.size() < 9 ? QString() : date.left(date.size() - 9); }

QString likesText(int count)
{
    return count == 1 ? QStringLiteral("1 person likes this") : QStringLiteral("%1 people like this").arg(count);
}

} // namespace tamblin::gallery
