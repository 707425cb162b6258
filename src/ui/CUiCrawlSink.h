#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QObject>

#include "engine/ICrawlSink.h"

class QWidget;

// The desktop program's crawl sink: the one place where the download threads reach the
// interface thread.
//
// Events are appended to a locked queue and handed to the handler on the interface thread by
// a queued call (QMetaObject::invokeMethod with Qt::QueuedConnection), in the order they were
// posted. One queued call is outstanding at a time and takes everything queued by then, so a
// burst of events costs one call; a long queue is handed over in slices, so input and painting
// get their turn between them. A worker never waits for the interface thread here.
//
// Message boxes, the password prompt and the new-version notice asked for on a download thread
// run on the interface thread while the worker waits; Close() answers every waiting and later
// question with its cancel answer, so a worker never waits for a window that is going away.
//
// Threads: m_lock guards the event queue, the questions and the closed mark; everything else
// belongs to the interface thread.
class CUiCrawlSink : public QObject, public ICrawlSink {
    Q_OBJECT

public:
    using Event = std::pair<CrawlEvent, CLink*>;
    using Handler = std::function<void(const std::vector<Event>&)>;
    using BoxHandler = std::function<MessageBoxAnswer(const std::string&, MessageBoxType)>;
    using PromptHandler = std::function<bool(const std::string&, bool, std::string&, std::string&)>;
    using NewVersionHandler = std::function<bool(const std::string&, const std::string&)>;

    explicit CUiCrawlSink(QObject* parent = nullptr);
    ~CUiCrawlSink() override;

    // Interface thread, before the sink is handed to the engine.
    void SetHandler(Handler handler) { m_handler = std::move(handler); }
    void SetBoxHandler(BoxHandler handler) { m_boxHandler = std::move(handler); }
    void SetPromptHandler(PromptHandler handler) { m_promptHandler = std::move(handler); }
    void SetNewVersionHandler(NewVersionHandler handler) {
        m_newVersionHandler = std::move(handler);
    }
    // The window message boxes are shown over.
    void SetDialogParent(QWidget* parent) { m_pDialogParent = parent; }

    // ICrawlSink, any thread.
    void PostEvent(CrawlEvent event, CLink* link) override;
    MessageBoxAnswer MessageBox(const std::string& text, MessageBoxType type) override;
    bool PromptPassword(const std::string& url, bool proxy, std::string& user,
                        std::string& password) override;
    bool ShowNewVersion(const std::string& versionLine, const std::string& homePage) override;

    // Interface thread: hands over everything queued now. Called before the links may be
    // deleted (a new crawl), so that no queued event names a link that is gone.
    void Flush();
    // Interface thread: forgets the queued events that name links (before the link tree is
    // replaced; the views reload it whole). The others stay, in order.
    void DropLinkEvents();
    // Drops the queued events, cancels the questions waiting and refuses later ones.
    void Close();

    // Events handed to the handler so far (benchmarks).
    std::uint64_t GetDeliveredCount() const { return m_nDelivered; }

    // The largest number of events one queued call hands over.
    static constexpr std::size_t kSlice = 4000;

private slots:
    void Deliver();

private:
    // Runs fn on the interface thread and waits for it; false when the sink closed first.
    bool RunOnInterfaceThread(const std::function<void()>& fn);
    void Hand(std::vector<Event>& events);

    std::mutex m_lock;
    std::condition_variable m_answered;
    std::deque<Event> m_events;
    bool m_bScheduled = false;
    bool m_bClosed = false;
    std::uint64_t m_nQuestion = 0;  // numbers the questions, so a waiter knows its answer

    Handler m_handler;
    BoxHandler m_boxHandler;
    PromptHandler m_promptHandler;
    NewVersionHandler m_newVersionHandler;
    QWidget* m_pDialogParent = nullptr;
    std::uint64_t m_nDelivered = 0;
    bool m_bHanding = false;  // the handler runs (a nested Flush hands nothing twice)
};
