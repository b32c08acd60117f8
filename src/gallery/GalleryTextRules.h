#pragma once

#include <QString>

namespace tamblin::gallery {

// Text entry of the edit screen and the capture form. A replacement typed or
// pasted into a field is accepted only when it holds at least one character
// the field allows (names and descriptions: space, letters, digits and
// punctuation but "&"; tags: space, "_", letters and digits); a deletion is
// always accepted.
enum class TextField { Name, Tags, Description };

// Whether `replacement` may go into `field` at `position` of `current`.
bool acceptsReplacement(TextField field, const QString& current, int position, const QString& replacement);
// Whitespace and line ends trimmed from both ends.
QString trimmedField(const QString& text);
// Line ends become spaces, then trimmed.
QString trimmedDescription(const QString& text);
// Tags as the service takes them: trimmed, whitespace runs made one space,
// spaces replaced by ",".
QString tagsForSending(const QString& tags);

// What the screens show of the service's texts.
QString lastCategoryPart(const QString& category);
// The date without its time: the last 9 characters dropped, "" when shorter.
QString dateWithoutTime(const QString& date);
// "1 person likes this" or "%d people like this".
QString likesText(int count);

} // namespace tamblin::gallery
