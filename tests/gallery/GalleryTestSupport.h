#pragma once

#include <QString>

#include <functional>
#include <string>

namespace tamblin::test {

// Signs in to the stand-in gallery through its page: posts the form and
// answers the address the page sends the browser to ("" when refused).
std::string signInThroughPage(int galleryPort, const QString& user, const QString& password);

// Runs the main loop until the condition holds; false after the time limit.
bool runUntil(const std::function<bool()>& condition, int milliseconds = 20000);

} // namespace tamblin::test
