#pragma once

#include <QWidget>

#include <functional>

namespace tamblin::browser {

// What the program is, its version and where its data lives.
class AboutView : public QWidget {
public:
    AboutView(const QString& version, const QString& dataFolder, std::function<void()> onDone, QWidget* parent = nullptr);
};

} // namespace tamblin::browser
