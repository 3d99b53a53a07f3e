/*
 * Carries the core's notifications into Qt. Event calls are re-emitted as signals, and a worker's
 * questions are run on the notifier's own thread while the worker waits. OnUiThread puts a
 * question on questions_ under questionsMutex_ and queues AnswerQuestions, which empties that list
 * on the notifier's thread. The worker then blocks until the question's answer or abandon callback
 * sets its flag. CloseQuestions, also called by the destructor, turns later questions away and
 * releases the waiting ones, which then return a default-constructed result.
 */
#include "ui/app/UiNotifier.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>
#include <condition_variable>

#include "ui/recovery/ProbableSizeDlg.h"

namespace vx {

// Registered so that signals carrying these pointer types can be queued across threads.
CUiNotifier::CUiNotifier(QObject* parent) : QObject(parent) {
    qRegisterMetaType<vx::CVolume*>();
    qRegisterMetaType<vx::FoundObject*>();
    qRegisterMetaType<vx::CImageJob*>();
}

// Releases any worker still waiting when the notifier goes away.
CUiNotifier::~CUiNotifier() { CloseQuestions(); }

void CUiNotifier::CloseQuestions() {
    std::vector<Question*> left;
    {
        std::lock_guard lock(questionsMutex_);
        questionsClosed_ = true;
        // Swapped out under the lock but abandoned outside it. A question that AnswerQuestions has
        // already taken is no longer listed and is answered normally.
        left.swap(questions_);
    }
    for (Question* q : left) q->abandon();
}

template <typename F>
auto CUiNotifier::OnUiThread(F ask) -> decltype(ask()) {
    // On the notifier's own thread the question runs directly; queuing it and waiting would wait
    // on itself.
    if (QThread::currentThread() == thread()) return ask();
    // Value-initialized, so a question that is abandoned or turned away returns a default, such as
    // false for bool.
    decltype(ask()) result{};
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    auto finish = [&] {
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_one();
    };
    Question question{[&] {
                          // The dialog runs outside doneMutex; only storing the answer takes the
                          // lock.
                          auto answer = ask();
                          std::lock_guard lock(doneMutex);
                          result = std::move(answer);
                          done = true;
                          doneSignal.notify_one();
                      },
                      finish};
    {
        std::lock_guard lock(questionsMutex_);
        // Once questions are closed, the default comes back at once with no wait.
        if (questionsClosed_) return result;
        // A pointer to a local is kept in the list. This is sound because the function does not
        // return until `done`, and by then the question has been taken off the list.
        questions_.push_back(&question);
    }
    // Each question queues one call. One call can empty the list, and later calls then find it
    // empty and return.
    QMetaObject::invokeMethod(this, "AnswerQuestions", Qt::QueuedConnection);
    std::unique_lock lock(doneMutex);
    // The predicate covers spurious wake-ups and a `done` that was set before the wait began.
    doneSignal.wait(lock, [&] { return done; });
    return result;
}

// Answers questions oldest first until the list is empty.
void CUiNotifier::AnswerQuestions() {
    for (;;) {
        Question* next = nullptr;
        {
            std::lock_guard lock(questionsMutex_);
            if (questions_.empty()) return;
            next = questions_.front();
            questions_.erase(questions_.begin());
        }
        // Runs outside questionsMutex_, so other workers can add questions while a dialog is open.
        next->answer();
    }
}

void CUiNotifier::OnLogLine(const std::string& line) { emit LogLine(QString::fromStdString(line)); }
void CUiNotifier::OnStatusText(int stringId, intptr_t arg) { emit StatusText(stringId, arg); }
void CUiNotifier::OnCollectionChanged(CVolume* volume, FoundObject* object, int code) {
    emit CollectionChanged(volume, object, code);
}
void CUiNotifier::OnVolumeAdded(CVolume* volume, CVolume* parent) { emit VolumeAdded(volume, parent); }
void CUiNotifier::OnAnalysisEvent(uint32_t message, CVolume* volume) { emit AnalysisEvent(message, volume); }
void CUiNotifier::OnImageEvent(uint32_t message, CImageJob* job, int error) { emit ImageEvent(message, job, error); }

// The question id is not used. Only the Yes button gives true.
bool CUiNotifier::Confirm(int, const std::string& text) {
    return OnUiThread([&] {
        return QMessageBox::question(owner_, tr("Confirmation"), QString::fromStdString(text)) ==
               QMessageBox::Yes;
    });
}

ProbableSizeAnswer CUiNotifier::AskProbableSize(CVolume* volume, const FoundObject& object,
                                                const ProbableSizeQuestion& question) {
    return OnUiThread([&] { return CProbableSizeDlg::Ask(owner_, volume, object, question); });
}

bool CUiNotifier::AskOtherDestination(const std::string& text, std::string& folder) {
    return OnUiThread([&] {
        QMessageBox::warning(owner_, tr("Warning"), QString::fromStdString(text));
        QString chosen = QFileDialog::getExistingDirectory(owner_, QString(), QString::fromStdString(folder));
        // A cancelled folder dialog returns false and leaves `folder` unchanged.
        if (chosen.isEmpty()) return false;
        folder = chosen.toStdString();
        return true;
    });
}

bool CUiNotifier::ConfirmOverwrite(const std::string& path) {
    return OnUiThread([&] {
        return QMessageBox::question(owner_, tr("Confirmation"),
                                     tr("%1 already exists.\nDo you want to replace it?")
                                         .arg(QString::fromStdString(path))) == QMessageBox::Yes;
    });
}

void CUiNotifier::ShowError(const std::string& caption, const std::string& text) {
    OnUiThread([&] {
        QMessageBox::critical(owner_, QString::fromStdString(caption), QString::fromStdString(text));
        // Returns a dummy 0 because OnUiThread declares a result of the callable's type, which
        // cannot be void.
        return 0;
    });
}

void CUiNotifier::ShowMessage(const std::string& caption, const std::string& text) {
    OnUiThread([&] {
        QMessageBox::information(owner_, QString::fromStdString(caption), QString::fromStdString(text));
        return 0;
    });
}

}  // namespace vx
