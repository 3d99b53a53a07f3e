#pragma once
// One step of the screenshot run, shared by the files that add steps of their
// own windows (the run itself is in ScreenshotRun.cpp).
#include <QString>
#include <functional>

class QWidget;

namespace vx {

// Wait until `ready` holds (checked every 100 ms), then take the picture
// `name` (of the dialog in front, when there is one) and run `after`.
struct Step {
    QString name;
    std::function<bool()> ready;
    std::function<void()> after;
    std::function<QWidget*()> target = nullptr;  // default: the dialog in front, else the main window
};

// True once `ms` milliseconds have passed since the first call of the returned check.
std::function<bool()> After(int ms);

}  // namespace vx
