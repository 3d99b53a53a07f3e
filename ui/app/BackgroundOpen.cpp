#include "ui/app/BackgroundOpen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>

#include "settings/EventLog.h"
#include "ui/app/WorkQueue.h"

namespace vx {

namespace {

int g_inFlight = 0;  // touched on the user-interface thread only

// One opener at a time: xdg-open returns within moments, and the exit waits
// for the one running.
CWorkQueue& Opener() {
    static CWorkQueue queue;
    return queue;
}

void Deliver(QPointer<QObject> context, const std::string& path, OpenResult result,
             const std::function<void(OpenResult)>& done) {
    --g_inFlight;
    QGuiApplication::restoreOverrideCursor();
    if (!path.empty()) LogOpenResult(path, result);  // an unwritten file was logged already
    if (done && context) done(result);
}

}  // namespace

void OpenInBackground(QObject* context, std::function<OpenResult(std::string& path)> open,
                      std::function<void(OpenResult)> done) {
    ++g_inFlight;
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    QPointer<QObject> guard(context);
    Opener().Post([guard, open = std::move(open), done = std::move(done)] {
        std::string path;
        const OpenResult result = open(path);
        PostToUi([guard, path, result, done] { Deliver(guard, path, result, done); });
    });
}

void OpenPathInBackground(QObject* context, const std::string& path, std::function<void(OpenResult)> done) {
    OpenInBackground(
        context,
        [path](std::string& opened) {
            opened = path;
            return OpenWithAssociatedProgram(path);
        },
        std::move(done));
}

int OpensInFlight() { return g_inFlight; }

}  // namespace vx
