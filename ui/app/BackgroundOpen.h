#pragma once
// Opening a file or folder with the desktop's program off the user-interface
// thread: xdg-open may take seconds to give its verdict.
#include <QObject>
#include <functional>
#include <string>

#include "platform/Shell.h"

namespace vx {

// Runs `open` on a worker thread and shows a busy cursor meanwhile. The verdict
// is logged and handed to `done` on the user-interface thread, queued; `done`
// is dropped when `context` is gone by then.
void OpenInBackground(QObject* context, std::function<OpenResult(std::string& path)> open,
                      std::function<void(OpenResult)> done = {});

// The same for one known path.
void OpenPathInBackground(QObject* context, const std::string& path, std::function<void(OpenResult)> done = {});

// How many background opens have not delivered their verdict yet.
int OpensInFlight();

}  // namespace vx
