#pragma once

#include <QString>

#include <string>

namespace tamblin::gallery {
class kxMarketplace;
}

namespace tamblin::test {

// Signs in to the stand-in gallery as a browser would at the address the
// client gives for a new sign-in (its state value included, on the
// stand-in's plain port): loads the form, posts it where the form says and
// answers the address the page sends the browser to ("" when refused).
std::string signInThroughPage(int galleryPort, gallery::kxMarketplace& marketplace, const QString& user, const QString& password);

} // namespace tamblin::test
