#include "platform/gui/qt_message_pump.h"

#include "platform/core/messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <mutex>
#include <utility>

namespace kw {

namespace {

QEvent::Type MessageEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Owns the message until delivery; a queued event that Qt discards frees it.
class MessageEvent final : public QEvent {
public:
    explicit MessageEvent(Message&& message)
        : QEvent(MessageEventType()), message_(std::move(message)) {}
    Message& message() { return message_; }

private:
    Message message_;
};

class Dispatcher;

// Lives for the whole process so that a worker still inside Post() never
// touches a freed object; the dispatcher it aims at is guarded by the mutex.
class QtPoster final : public MessagePoster {
public:
    void Post(Message&& message) override {
        std::lock_guard lock(mutex_);
        if (target_ == nullptr)
            return;  // not installed: the message and its payload go here
        QCoreApplication::postEvent(target_, new MessageEvent(std::move(message)));
    }

    void SetTarget(QObject* target) {
        std::lock_guard lock(mutex_);
        target_ = target;
    }

private:
    std::mutex mutex_;
    QObject* target_ = nullptr;
};

QtPoster& Poster() {
    static QtPoster* poster = new QtPoster;  // never destroyed: workers may post during exit
    return *poster;
}

class Dispatcher final : public QObject {
public:
    ~Dispatcher() override {
        // Before QObject's destructor discards the queued events, so no new one slips in.
        Poster().SetTarget(nullptr);
    }

    bool event(QEvent* e) override {
        if (e->type() != MessageEventType())
            return QObject::event(e);
        DeliverMessage(std::move(static_cast<MessageEvent*>(e)->message()));
        return true;
    }
};

struct PumpState {
    Dispatcher* dispatcher = nullptr;
    MessagePoster* previous = nullptr;
};

PumpState& State() {
    static PumpState state;
    return state;
}

} // namespace

void InstallQtMessagePump() {
    PumpState& state = State();
    if (state.dispatcher != nullptr)
        return;
    state.dispatcher = new Dispatcher;
    if (auto* app = QCoreApplication::instance(); app && app->thread() != QThread::currentThread())
        state.dispatcher->moveToThread(app->thread());
    Poster().SetTarget(state.dispatcher);
    state.previous = SetMessagePoster(&Poster());
}

void UninstallQtMessagePump() {
    PumpState& state = State();
    if (state.dispatcher == nullptr)
        return;
    SetMessagePoster(state.previous);
    state.previous = nullptr;
    delete state.dispatcher;  // also drops its queued events
    state.dispatcher = nullptr;
}

} // namespace kw
