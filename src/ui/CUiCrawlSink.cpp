/*
 * Carries crawl events and questions from worker threads to the interface thread, on which this
 * object must live. Events are queued under m_lock and handed over in slices by Deliver, or all at
 * once by Flush. Questions go through RunOnInterfaceThread, which makes the worker wait for the
 * answer. Close ends both: it empties the queue, refuses new events and wakes the waiting workers,
 * who then get a default answer.
 */
#include "ui/CUiCrawlSink.h"

#include <memory>

#include <QMetaObject>
#include <QThread>

CUiCrawlSink::CUiCrawlSink(QObject* parent) : QObject(parent) {}

CUiCrawlSink::~CUiCrawlSink() {
    Close();
}

void CUiCrawlSink::PostEvent(CrawlEvent event, CLink* link) {
    std::lock_guard lock(m_lock);
    if (m_bClosed)
        return;
    m_events.emplace_back(event, link);
    // One queued call serves all events posted until it runs, so a burst does not flood the event
    // loop.
    if (!m_bScheduled) {
        m_bScheduled = true;
        // Queued: the worker only posts, the interface thread delivers when it gets to it.
        QMetaObject::invokeMethod(this, &CUiCrawlSink::Deliver, Qt::QueuedConnection);
    }
}

void CUiCrawlSink::Deliver() {
    std::vector<Event> slice;
    {
        std::lock_guard lock(m_lock);
        std::size_t n = std::min(m_events.size(), kSlice);
        slice.assign(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(n));
        m_events.erase(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(n));
        // The rest waits for another queued call, behind the input and paint events queued
        // meanwhile.
        m_bScheduled = !m_events.empty();
        if (m_bScheduled)
            QMetaObject::invokeMethod(this, &CUiCrawlSink::Deliver, Qt::QueuedConnection);
    }
    // Handed over outside the lock, so workers can go on posting while the handler runs, and the
    // handler itself may call methods that lock.
    Hand(slice);
}

void CUiCrawlSink::Flush() {
    // The handler may call Flush in its turn; events still queued then wait for the next delivery
    // instead of overtaking the batch in hand.
    if (m_bHanding)
        return;
    std::vector<Event> all;
    {
        std::lock_guard lock(m_lock);
        all.assign(m_events.begin(), m_events.end());
        m_events.clear();
        // A queued call still outstanding finds the queue empty and hands nothing.
    }
    Hand(all);
}

void CUiCrawlSink::Hand(std::vector<Event>& events) {
    if (events.empty())
        return;
    m_nDelivered += events.size();
    if (!m_handler)
        return;
    m_bHanding = true;
    m_handler(events);
    m_bHanding = false;
}

// Events without a link stay queued in their order. Those already taken into a slice are out of
// reach.
void CUiCrawlSink::DropLinkEvents() {
    std::lock_guard lock(m_lock);
    std::erase_if(m_events, [](const Event& event) { return event.second != nullptr; });
}

void CUiCrawlSink::Close() {
    std::lock_guard lock(m_lock);
    m_bClosed = true;
    m_events.clear();
    m_answered.notify_all();
}

bool CUiCrawlSink::RunOnInterfaceThread(const std::function<void()>& fn) {
    // Waiting here for a call queued to the same thread would never end, so the function is run
    // directly.
    if (QThread::currentThread() == thread()) {
        fn();
        return true;
    }
    struct Call {
        std::function<void()> fn;
        bool done = false;
    };
    // Shared with the queued call, which may still run after Close has let the worker go and its
    // stack frame is gone.
    auto call = std::make_shared<Call>();
    call->fn = fn;
    {
        std::lock_guard lock(m_lock);
        if (m_bClosed)
            return false;
    }
    QMetaObject::invokeMethod(
        this,
        [this, call] {
            {
                std::lock_guard lock(m_lock);
                if (m_bClosed)
                    return;
            }
            // Runs unlocked, so the function may post events or close the sink without blocking
            // itself.
            call->fn();
            std::lock_guard lock(m_lock);
            call->done = true;
            m_answered.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_lock);
    m_answered.wait(lock, [&] { return call->done || m_bClosed; });
    // False also covers a Close that came while the function was still running, so the caller must
    // not count on its results then.
    return call->done;
}

MessageBoxAnswer CUiCrawlSink::MessageBox(const std::string& text, MessageBoxType type) {
    // The answer lives in shared state: a worker released by Close() may leave before the
    // queued call has run.
    auto answer = std::make_shared<MessageBoxAnswer>(ButtonsOf(type) == MessageBoxType::MB_YESNO
                                                         ? MessageBoxAnswer::IDNO
                                                         : MessageBoxAnswer::IDOK);
    BoxHandler handler = m_boxHandler;
    if (!handler)
        return *answer;
    // On failure the default is worked out afresh instead of read from answer, which the handler
    // could still be writing to.
    if (!RunOnInterfaceThread([answer, handler, text, type] { *answer = handler(text, type); }))
        return ButtonsOf(type) == MessageBoxType::MB_YESNO ? MessageBoxAnswer::IDNO
                                                           : MessageBoxAnswer::IDOK;
    return *answer;
}

bool CUiCrawlSink::ShowNewVersion(const std::string& versionLine, const std::string& homePage) {
    auto noMore = std::make_shared<bool>(false);
    NewVersionHandler handler = m_newVersionHandler;
    if (!handler)
        return false;
    // The strings are captured by copy, because the caller's references may end before the queued
    // call does.
    if (!RunOnInterfaceThread(
            [noMore, handler, versionLine, homePage] { *noMore = handler(versionLine, homePage); }))
        return false;
    return *noMore;
}

bool CUiCrawlSink::PromptPassword(const std::string& url, bool proxy, std::string& user,
                                  std::string& password) {
    struct Result {
        bool ok = false;
        std::string user, password;
    };
    auto result = std::make_shared<Result>();
    PromptHandler handler = m_promptHandler;
    if (!handler)
        return false;
    if (!RunOnInterfaceThread([result, handler, url, proxy] {
            result->ok = handler(url, proxy, result->user, result->password);
        }))
        return false;
    // A refused prompt leaves the caller's user and password as they were; they are written only
    // after a confirmed one.
    if (!result->ok)
        return false;
    user = result->user;
    password = result->password;
    return true;
}
