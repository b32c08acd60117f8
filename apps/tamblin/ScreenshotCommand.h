#pragma once

#include <QStringList>

#include <ostream>

namespace tamblin::app {

// tamblin screenshot --screen NAME --out FILE.png [--device tablet|phone]
//                    [--orientation N]
// Starts the program on a fresh, temporary home (the user's data is not
// touched), brings the named screen up and writes it at the device's size.
// --screen list prints the screens.
int runScreenshotCommand(const QStringList& arguments, std::ostream& out, std::ostream& err);

} // namespace tamblin::app
